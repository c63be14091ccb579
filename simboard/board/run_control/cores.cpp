// Host threads and all-stop: every core runs on a thread of its own, and the first
// stop of any core stops them all.
#include <algorithm>
#include <utility>

#include "cores.hpp"

namespace simboard {

namespace {
constexpr auto kStopRetry = std::chrono::milliseconds(2);
}  // namespace

Cores::Cores(std::span<const MappedRegion> regions, bool deterministic) {
  for (int i = 0; i < kCount; ++i) workers_.push_back(std::make_unique<Worker>(i, regions));
  if (deterministic)
    for (auto& w : workers_) w->core.take_turns(&turns_);
  for (auto& w : workers_) w->thread = std::thread([this, &w = *w] { work(w); });
}

void Cores::quit() {
  std::unique_lock lock(mutex_);
  quitting_ = true;
  work_cv_.notify_all();
  stop_all_locked(lock);
  lock.unlock();
  for (auto& w : workers_)
    if (w->thread.joinable()) w->thread.join();
}

// A stop request can be lost when it lands just as a core starts: it is repeated
// until every core is idle.
void Cores::stop_all_locked(std::unique_lock<std::mutex>& lock) {
  for (;;) {
    bool busy = false;
    for (auto& w : workers_) {
      if (!w->busy) continue;
      busy = true;
      w->core.request_stop();
    }
    if (!busy) return;
    turns_.wake();
    stop_cv_.wait_for(lock, kStopRetry);
  }
}

void Cores::stop_all() {
  std::unique_lock lock(mutex_);
  for (auto& w : workers_) w->awaiting_release = false;
  stop_all_locked(lock);
}

void Cores::set_owed_check(std::function<bool(const StopEvent&)> stands) {
  std::lock_guard lock(mutex_);
  owed_check_ = std::move(stands);
}

void Cores::forget_owed() {
  std::lock_guard lock(mutex_);
  for (auto& w : workers_) w->owed.reset();
}

bool Cores::idle() const {
  std::lock_guard lock(mutex_);
  return std::none_of(workers_.begin(), workers_.end(), [](const auto& w) { return w->busy; });
}

void Cores::reset(int held) {
  std::lock_guard lock(mutex_);
  for (auto& w : workers_) {
    w->result.reset();
    w->owed.reset();
    w->awaiting_release = false;
    w->held = w->core.index() == held;
    w->released_at.reset();
  }
  turns_.reset();
}

void Cores::restore_held(const std::array<bool, kCount>& held) {
  std::lock_guard lock(mutex_);
  for (auto& w : workers_) {
    w->held = held[static_cast<std::size_t>(w->core.index())];
    w->owed.reset();
  }
}

void Cores::work(Worker& worker) {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_cv_.wait(lock, [&] { return quitting_ || worker.command != ResumeMode::Stay; });
    if (quitting_) {
      // A start it never took ends here, or quit() would wait for it forever.
      worker.command = ResumeMode::Stay;
      worker.busy = false;
      tell_stop_locked();
      return;
    }
    const ResumeMode mode = std::exchange(worker.command, ResumeMode::Stay);
    lock.unlock();
    StopEvent event = worker.core.run(mode);
    turns_.leave(worker.core.index());
    lock.lock();
    worker.result = std::move(event);
    worker.busy = false;
    tell_stop_locked();
  }
}

bool Cores::release(int core, std::uint32_t entry, std::uint64_t releaser_time) {
  std::lock_guard lock(mutex_);
  Worker& w = *workers_.at(static_cast<std::size_t>(core));
  if (!w.held || quitting_) return false;  // its thread may be gone: it must not start
  w.held = false;
  w.core.reset(entry);
  if (!w.released_at) w.released_at = releaser_time;
  // A stop of it not yet told (a step that ended where it stood) is its answer: it
  // waits for its next resume.
  if (w.result || w.owed) return true;
  // Resumed while it waited: it runs, without the stop request that ended its run
  // before a reload. One nobody resumed stays stopped, also while another core runs
  // (a debugger stepping the primary, or continuing it alone in non-stop mode).
  if (std::exchange(w.awaiting_release, false)) {
    start_locked(w, ResumeMode::Continue);
    work_cv_.notify_all();
  }
  return true;
}

bool Cores::tell_owed_locked(std::span<const ResumeMode> per_core) {
  bool told = false;
  for (int i = 0; i < static_cast<int>(workers_.size()) && i < static_cast<int>(per_core.size()); ++i) {
    Worker& w = *workers_[static_cast<std::size_t>(i)];
    if (per_core[static_cast<std::size_t>(i)] == ResumeMode::Stay || !w.owed) continue;
    StopEvent event = *std::exchange(w.owed, std::nullopt);
    if (owed_check_ && !owed_check_(event)) continue;  // gone with its point: as if it never stopped
    w.result = std::move(event);
    told = true;
  }
  return told;
}

void Cores::resume(std::span<const ResumeMode> per_core) {
  std::lock_guard lock(mutex_);
  // A resumed core that owes a stop answers with it, and nothing runs.
  if (tell_owed_locked(per_core)) {
    tell_stop_locked();
    return;
  }
  for (int i = 0; i < static_cast<int>(workers_.size()) && i < static_cast<int>(per_core.size()); ++i) {
    Worker& w = *workers_[static_cast<std::size_t>(i)];
    const ResumeMode mode = per_core[static_cast<std::size_t>(i)];
    if (mode == ResumeMode::Stay || w.busy) continue;
    if (w.held) {
      // A held core does not move: a step ends at once where it stands, a continue
      // waits for the release.
      if (mode == ResumeMode::Step)
        w.result = StopEvent{.core = i, .kind = StopKind::Stepped, .pc = w.core.reg(kPcIndex)};
      else
        w.awaiting_release = true;
      continue;
    }
    start_locked(w, mode);
  }
  // A held core's step has ended already: it takes part as a core that stopped, so
  // that the others stop at the end of their turns as for any stop.
  std::array<bool, Turns::kMaxCores> taking_part{};
  for (std::size_t i = 0; i < workers_.size(); ++i) taking_part[i] = workers_[i]->busy || workers_[i]->result;
  turns_.start(taking_part);
  for (std::size_t i = 0; i < workers_.size(); ++i)
    if (workers_[i]->result) turns_.leave(static_cast<int>(i));
  work_cv_.notify_all();
  tell_stop_locked();  // a held core's step
}

void Cores::start_locked(Worker& w, ResumeMode mode) {
  w.result.reset();
  w.core.clear_stop_request();
  w.command = mode;
  w.resumed_as = mode;
  w.busy = true;
  turns_.join(w.core.index());
}

std::optional<StopEvent> Cores::wait_for_stop(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  auto has_result = [this] {
    return std::any_of(workers_.begin(), workers_.end(), [](const auto& w) { return w->result.has_value(); });
  };
  if (!stop_cv_.wait_for(lock, timeout, has_result)) return std::nullopt;
  // All-stop: every core still running stops too.
  for (auto& w : workers_) w->awaiting_release = false;
  stop_all_locked(lock);
  // One is told: the first real stop, else the first limit of the board's own,
  // else the first interrupt. A limit goes before an interrupt: a core stopped at
  // its limit (a replay reaching a recorded write) makes the board stop the others,
  // and their interrupts at the ends of their turns are only that; an interrupt of
  // the debugger's that meets the limit is repeated until the board stops (see
  // GdbStub::interrupt). Each other real stop stays owed by its core; a step, an
  // interrupt or a limit of another core is over.
  const auto rank = [](const StopEvent& e) {
    return e.kind == StopKind::Interrupted ? 0 : e.kind == StopKind::Limit ? 1 : 2;
  };
  auto owes = [](const StopEvent& e) {
    return e.kind == StopKind::Breakpoint || e.kind == StopKind::Watchpoint || e.kind == StopKind::Fault ||
           e.kind == StopKind::Halted;
  };
  std::optional<StopEvent> report;
  for (auto& w : workers_) {
    if (!w->result) continue;
    StopEvent event = *std::exchange(w->result, std::nullopt);
    if (report && rank(event) <= rank(*report)) {
      if (owes(event)) w->owed = std::move(event);
      continue;
    }
    if (report && owes(*report)) workers_.at(static_cast<std::size_t>(report->core))->owed = std::move(*report);
    report = std::move(event);
  }
  return report;
}

void Cores::interrupt() {
  std::lock_guard lock(mutex_);
  for (auto& w : workers_) interrupt_locked(*w);
}

void Cores::interrupt_locked(Worker& w) {
  if (w.busy) w.core.request_stop();
  if (std::exchange(w.awaiting_release, false)) {
    w.result = StopEvent{.core = w.core.index(), .kind = StopKind::Interrupted, .pc = w.core.reg(kPcIndex)};
    tell_stop_locked();
  }
}

void Cores::tell_stop_locked() {
  stop_cv_.notify_all();
  if (stop_listener_) stop_listener_();
}

}  // namespace simboard
