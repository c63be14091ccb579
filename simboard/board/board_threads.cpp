// Host threads and all-stop: every core runs on a thread of its own, and the first
// stop of any core stops them all.
#include <algorithm>
#include <utility>

#include "board.hpp"

namespace simboard {

namespace {
constexpr auto kStopRetry = std::chrono::milliseconds(2);
}  // namespace

Board::~Board() {
  std::unique_lock lock(mutex_);
  quitting_ = true;
  work_cv_.notify_all();
  auto idle = [this] {
    return std::none_of(workers_.begin(), workers_.end(), [](const auto& w) { return w->busy; });
  };
  while (!idle()) {
    for (auto& w : workers_)
      if (w->busy) w->core.request_stop();
    stop_cv_.wait_for(lock, kStopRetry);
  }
  lock.unlock();
  for (auto& w : workers_) w->thread.join();
}

void Board::work(Worker& worker) {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_cv_.wait(lock, [&] { return quitting_ || worker.command != ResumeMode::Stay; });
    if (quitting_) return;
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

void Board::start_secondary_locked() {
  secondary_active_ = true;
  Worker& w = *workers_[1];
  w.core.reset(options_.load_address + kSecondaryEntryOffset);
  // Released while the primary runs, or resumed while it waited: it runs, without
  // the stop request that ended its run before a reload.
  if (workers_[0]->busy || std::exchange(w.awaiting_release, false)) {
    start_locked(w, ResumeMode::Continue);
    work_cv_.notify_all();
  }
}

void Board::release_secondary() {
  std::lock_guard lock(mutex_);
  if (!secondary_active_) start_secondary_locked();
}

void Board::resume(std::span<const ResumeMode> per_core) {
  std::lock_guard lock(mutex_);
  if (!queued_.empty()) {  // a stop that is still owed to the debugger comes first
    StopEvent event = std::move(queued_.front());
    queued_.pop_front();
    workers_.at(static_cast<std::size_t>(event.core))->result = std::move(event);
    tell_stop_locked();
    return;
  }
  for (int i = 0; i < static_cast<int>(workers_.size()) && i < static_cast<int>(per_core.size()); ++i) {
    Worker& w = *workers_[static_cast<std::size_t>(i)];
    const ResumeMode mode = per_core[static_cast<std::size_t>(i)];
    if (mode == ResumeMode::Stay || w.busy) continue;
    if (held(i)) {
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
  std::array<bool, Turns::kMaxCores> running{};
  for (std::size_t i = 0; i < workers_.size(); ++i) running[i] = workers_[i]->busy;
  turns_.start(running);
  work_cv_.notify_all();
  tell_stop_locked();  // a held core's step
}

void Board::start_locked(Worker& w, ResumeMode mode) {
  w.result.reset();
  w.core.clear_stop_request();
  w.command = mode;
  w.resumed_as = mode;
  w.busy = true;
  turns_.join(w.core.index());
}

std::optional<StopEvent> Board::wait_for_stop(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  auto has_result = [this] {
    return std::any_of(workers_.begin(), workers_.end(), [](const auto& w) { return w->result.has_value(); });
  };
  if (!stop_cv_.wait_for(lock, timeout, has_result)) return std::nullopt;
  // All-stop: every core still running stops too. A stop request can be lost when
  // it lands just as a core starts, so it is repeated until the core is idle.
  for (;;) {
    bool busy = false;
    for (auto& w : workers_) {
      w->awaiting_release = false;
      if (!w->busy) continue;
      busy = true;
      w->core.request_stop();
    }
    if (!busy) break;
    turns_.wake();
    stop_cv_.wait_for(lock, kStopRetry);
  }
  std::optional<StopEvent> report;
  for (auto& w : workers_) {
    if (!w->result) continue;
    StopEvent event = std::move(*w->result);
    w->result.reset();
    if (!report) {
      report = std::move(event);
    } else if (event.kind != StopKind::Interrupted) {
      if (report->kind == StopKind::Interrupted) std::swap(*report, event);
      if (event.kind != StopKind::Interrupted) queued_.push_back(std::move(event));
    }
  }
  return report;
}

void Board::interrupt() {
  std::lock_guard lock(mutex_);
  for (auto& w : workers_) interrupt_locked(*w);
}

void Board::interrupt_locked(Worker& w) {
  if (w.busy) w.core.request_stop();
  if (std::exchange(w.awaiting_release, false)) {
    w.result = StopEvent{.core = w.core.index(), .kind = StopKind::Interrupted, .pc = w.core.reg(kPcIndex)};
    tell_stop_locked();
  }
}

void Board::tell_stop_locked() {
  stop_cv_.notify_all();
  if (stop_listener_) stop_listener_();
}

bool Board::held(int core_index) const { return core_index == 1 && !secondary_active_; }


}  // namespace simboard
