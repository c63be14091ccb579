#include "turns.hpp"

#include <chrono>

namespace simboard {

namespace {
// A waiting core looks at its stop request this often, besides when woken.
constexpr auto kStopPoll = std::chrono::milliseconds(2);
// A turn lasts some hundred microseconds, less than a sleeping thread may take to
// wake on a busy host: a waiting core first spins for a few turns, keeping its
// processor (yielding it would hand it to another process for a whole time slice).
constexpr auto kSpin = std::chrono::milliseconds(2);

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  asm volatile("yield");
#endif
}
}  // namespace

// Until `changed` holds or `stop` is set: spinning a while, then asleep.
void Turns::wait(std::unique_lock<std::mutex>& lock, const std::atomic<bool>& stop,
                 const std::function<bool()>& changed) {
  lock.unlock();
  const auto until = std::chrono::steady_clock::now() + kSpin;
  while (!changed() && !stop.load() && std::chrono::steady_clock::now() < until) relax();
  lock.lock();
  if (!changed() && !stop.load()) cv_.wait_for(lock, kStopPoll);
}

void Turns::start(const std::array<bool, kMaxCores>& running) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < kMaxCores; ++i) {
    if (!running[i]) {
      taking_part_[i] = left_[i] = arrived_[i] = false;
    } else if (!taking_part_[i] || left_[i]) {  // a core running on keeps its turn
      taking_part_[i] = fresh_[i] = true;
      left_[i] = arrived_[i] = false;
      turn_end_[i] = 0;
    }
  }
  const int holder = holder_.load();
  if (holder < 0 || !running[static_cast<std::size_t>(holder)]) {
    int first = -1;
    for (int i = 0; i < kMaxCores && first < 0; ++i)
      if (running[static_cast<std::size_t>(i)]) first = i;
    holder_ = first;
  }
  cv_.notify_all();
}

void Turns::join(int core) {
  std::lock_guard lock(mutex_);
  const auto i = static_cast<std::size_t>(core);
  taking_part_[i] = true;
  left_[i] = false;
  arrived_[i] = false;
  fresh_[i] = true;
  turn_end_[i] = 0;
  if (holder_.load() < 0) holder_ = core;
}

void Turns::leave(int core) {
  std::lock_guard lock(mutex_);
  const auto i = static_cast<std::size_t>(core);
  if (!taking_part_[i]) return;
  left_[i] = true;
  arrived_[i] = false;
  cv_.notify_all();
}

void Turns::hand_on() {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < kMaxCores; ++i) {
    if (!left_[i]) continue;
    taking_part_[i] = false;
    left_[i] = false;
  }
  const int holder = holder_.load();
  if (holder >= 0 && !taking_part_[static_cast<std::size_t>(holder)]) {
    const int next = next_after(holder);
    if (next != holder) {
      fresh_[static_cast<std::size_t>(next)] = true;
      turn_end_[static_cast<std::size_t>(next)] = 0;
      holder_ = next;
    }
  }
  cv_.notify_all();  // a barrier may be complete now
}

void Turns::reset() {
  std::lock_guard lock(mutex_);
  taking_part_ = {};
  left_ = {};
  arrived_ = {};
  fresh_ = {};
  for (auto& end : turn_end_) end = 0;
  holder_ = -1;
}

void Turns::wake() {
  std::lock_guard lock(mutex_);
  cv_.notify_all();
}

bool Turns::everyone_arrived() const {
  bool any = false;
  for (std::size_t i = 0; i < kMaxCores; ++i) {
    if (!taking_part_[i]) continue;
    if (!arrived_[i]) return false;
    any = true;
  }
  return any;
}

int Turns::next_after(int core) const {
  for (int step = 1; step <= kMaxCores; ++step) {
    const int candidate = (core + step) % kMaxCores;
    if (taking_part_[static_cast<std::size_t>(candidate)]) return candidate;
  }
  return core;
}

bool Turns::end_of_turn(int core, std::uint64_t time, const std::atomic<bool>& stop) {
  std::unique_lock lock(mutex_);
  return scheme_ == Scheme::Parallel ? barrier(core, time, stop, lock) : baton(core, time, stop, lock);
}

// The last core to reach the end of its turn takes the checkpoint and begins the
// next turn of every core.
bool Turns::barrier(int core, std::uint64_t time, const std::atomic<bool>& stop, std::unique_lock<std::mutex>& lock) {
  const auto i = static_cast<std::size_t>(core);
  if (fresh_[i]) {
    fresh_[i] = false;
    turn_end_[i] = end_after(time);
    return false;
  }
  arrived_[i] = true;
  const std::uint64_t round = round_;
  for (;;) {
    if (round_ != round) {  // another core began the next turn
      fresh_[i] = false;
      turn_end_[i] = end_after(time);
      return false;
    }
    if (stop.load()) {
      arrived_[i] = false;
      return true;
    }
    if (everyone_arrived()) {
      if (handoff_) handoff_();
      for (std::size_t k = 0; k < kMaxCores; ++k) {
        if (!taking_part_[k]) continue;
        arrived_[k] = false;
        fresh_[k] = true;  // each finds its next turn end from its own time
        turn_end_[k] = 0;
      }
      fresh_[i] = false;
      turn_end_[i] = end_after(time);
      ++round_;
      cv_.notify_all();
      return false;
    }
    wait(lock, stop, [&] { return round_.load() != round; });
  }
}

bool Turns::baton(int core, std::uint64_t time, const std::atomic<bool>& stop, std::unique_lock<std::mutex>& lock) {
  const auto i = static_cast<std::size_t>(core);
  for (;;) {
    if (holder_.load() == core) {
      if (fresh_[i]) {
        fresh_[i] = false;
        turn_end_[i] = end_after(time);
        return false;
      }
      if (time < turn_end_[i]) return false;
      if (stop.load()) return true;
      if (handoff_) handoff_();
      const int next = next_after(core);
      if (next == core) {
        turn_end_[i] = end_after(time);
        return false;
      }
      fresh_[static_cast<std::size_t>(next)] = true;
      turn_end_[static_cast<std::size_t>(next)] = 0;
      holder_.store(next, std::memory_order_release);
      cv_.notify_all();
    }
    if (stop.load()) return true;
    wait(lock, stop, [&] { return holder_.load() == core; });
  }
}

}  // namespace simboard
