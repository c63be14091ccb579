#include "turns.hpp"

#include <chrono>

namespace simboard {

namespace {
constexpr std::uint64_t kFreshTurn = 0;  // the turn starts at the holder's next block
// A waiting core looks at its stop request this often, besides when woken.
constexpr auto kStopPoll = std::chrono::milliseconds(2);
}  // namespace

void Turns::start(const std::array<bool, kMaxCores>& running) {
  std::lock_guard lock(mutex_);
  taking_part_ = running;
  const int holder = holder_.load();
  if (holder >= 0 && running[static_cast<std::size_t>(holder)]) return;
  int first = -1;
  for (int i = 0; i < kMaxCores && first < 0; ++i)
    if (running[static_cast<std::size_t>(i)]) first = i;
  if (first >= 0) turn_end_[static_cast<std::size_t>(first)] = kFreshTurn;
  holder_ = first;
  cv_.notify_all();
}

void Turns::join(int core) {
  std::lock_guard lock(mutex_);
  taking_part_[static_cast<std::size_t>(core)] = true;
  if (holder_.load() < 0) {
    turn_end_[static_cast<std::size_t>(core)] = kFreshTurn;
    holder_ = core;
  }
}

void Turns::leave(int core) {
  std::lock_guard lock(mutex_);
  taking_part_[static_cast<std::size_t>(core)] = false;
}

void Turns::hand_on() {
  std::lock_guard lock(mutex_);
  const int holder = holder_.load();
  if (holder < 0 || taking_part_[static_cast<std::size_t>(holder)]) return;
  const int next = next_after(holder);
  if (next == holder) return;
  turn_end_[static_cast<std::size_t>(next)] = kFreshTurn;
  holder_ = next;
  cv_.notify_all();
}

void Turns::reset() {
  std::lock_guard lock(mutex_);
  taking_part_ = {};
  turn_end_ = {};
  holder_ = -1;
}

Turns::State Turns::state_locked() const { return {holder_.load(), taking_part_, turn_end_}; }

Turns::State Turns::state() {
  std::lock_guard lock(mutex_);
  return state_locked();
}

void Turns::restore(const State& state) {
  std::lock_guard lock(mutex_);
  holder_ = state.holder;
  taking_part_ = state.taking_part;
  turn_end_ = state.turn_end;
}

void Turns::wake() {
  std::lock_guard lock(mutex_);
  cv_.notify_all();
}

int Turns::next_after(int core) const {
  for (int step = 1; step <= kMaxCores; ++step) {
    const int candidate = (core + step) % kMaxCores;
    if (taking_part_[static_cast<std::size_t>(candidate)]) return candidate;
  }
  return core;
}

void Turns::wait_for_turn(int core, std::uint64_t time, const std::atomic<bool>& stop) {
  std::unique_lock lock(mutex_);
  auto& end = turn_end_[static_cast<std::size_t>(core)];
  for (;;) {
    if (holder_.load() == core) {
      if (end == kFreshTurn) {
        end = time + turn_length_;
        return;
      }
      if (time < end) return;
      if (handoff_) handoff_();
      const int next = next_after(core);
      if (next == core) {
        end = time + turn_length_;
        return;
      }
      turn_end_[static_cast<std::size_t>(next)] = kFreshTurn;
      holder_.store(next, std::memory_order_release);
      cv_.notify_all();
    }
    if (stop.load()) return;
    cv_.wait_for(lock, kStopPoll);
  }
}

}  // namespace simboard
