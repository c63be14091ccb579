// Each core on its own, as GDB's non-stop mode drives the board: a stop of one core
// leaves the other running, one core is interrupted alone, and a waiter is told of
// every stop. Changes to the cores' code (breakpoints, watchpoints) pause the
// running cores for a moment and let them go on as they were resumed.
#include <algorithm>
#include <utility>

#include "cores.hpp"

namespace simboard {

bool Cores::core_running(int core_index) const {
  std::lock_guard lock(mutex_);
  const Worker& w = *workers_.at(static_cast<std::size_t>(core_index));
  return w.busy || w.awaiting_release;
}

std::optional<StopEvent> Cores::wait_for_core_stop(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  auto stopped = [this] { return std::find_if(workers_.begin(), workers_.end(), [](const auto& w) { return w->result.has_value(); }); };
  if (!stop_cv_.wait_for(lock, timeout, [&] { return stopped() != workers_.end(); })) return std::nullopt;
  Worker& w = **stopped();
  turns_.hand_on();  // the others run on
  return std::exchange(w.result, std::nullopt);
}

void Cores::interrupt_core(int core_index) {
  std::lock_guard lock(mutex_);
  interrupt_locked(*workers_.at(static_cast<std::size_t>(core_index)));
}

void Cores::set_stop_listener(std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  stop_listener_ = std::move(listener);
}

// A core that stopped by itself while pausing (a breakpoint, a fault) keeps its stop
// for the debugger; one that the pause stopped goes on as it was resumed.
void Cores::with_cores_paused(const std::function<void()>& change) {
  std::unique_lock lock(mutex_);
  std::vector<Worker*> paused;
  for (auto& w : workers_)
    if (w->busy) paused.push_back(w.get());
  stop_all_locked(lock);
  lock.unlock();
  change();
  lock.lock();
  for (Worker* w : paused) {
    if (w->result && w->result->kind == StopKind::Interrupted) start_locked(*w, w->resumed_as);
  }
  work_cv_.notify_all();
}

}  // namespace simboard
