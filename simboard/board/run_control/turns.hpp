// Deterministic interleaving of the board's cores in turns of a fixed number of
// each core's own instructions. A core's turn ends at the first translation block
// that starts at or after the next multiple of the turn length in its instruction
// time, so where turns end is a function of the cores' instruction times alone,
// never of the host's scheduling (nor of how the board came to that instant).
//
// Two schemes:
// - Parallel, for cores that share no variable: every core that runs takes its
//   turn at once, on its own host thread, and waits at the end of it until every
//   other one has reached the end of its own (a barrier). Whatever the host does
//   inside a turn, no core sees another's work, so the result is the one of
//   running the turns one after the other.
// - Sequential, for cores that may share variables: one baton, passed round the
//   cores that run; only the core holding it executes.
//
// A stop asked for from outside (an interrupt, the board stopping the others
// after one core's stop) takes effect at the end of the core's turn, or at once
// for a core waiting for its turn: so when one core stops inside a turn, the
// others complete that turn and stop there, at an instant fixed by the rule and
// not by the host. All-stop: a core that stopped keeps the others waiting at the
// end of their turns until they are stopped too; non-stop hands on (hand_on).
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "core.hpp"
#include "relaxed.hpp"

namespace simboard {

class Turns final : public TurnGate {
 public:
  static constexpr int kMaxCores = 2;
  enum class Scheme { Parallel, Sequential };
  // Called on the thread of a core at the end of its turn, with every core that
  // takes part waiting at a block start: the one moment the board stands still
  // while running.
  using Handoff = std::function<void()>;

  explicit Turns(std::uint64_t turn_length) : turn_length_(turn_length) {}

  void set_handoff(Handoff handoff) { handoff_ = std::move(handoff); }
  // Only while no core runs.
  void set_scheme(Scheme scheme) { scheme_ = scheme; }
  Scheme scheme() const { return scheme_; }
  // Only while no core runs: the cores run on unbound by turns, as a replay runs
  // each core to an instruction time of its own (what the others do meanwhile
  // cannot change where it gets), and stop at once when asked.
  void set_unbound(bool unbound) { unbound_ = unbound; }

  // Before a start of the board: which cores run now. Each that starts begins the
  // turn its instruction time lies in (one running on keeps its own); in the sequential scheme the holder keeps the baton
  // if it is among them, otherwise the first of them takes it.
  void start(const std::array<bool, kMaxCores>& running);
  // A core that joins while others run (the second core's release, a core resumed
  // alone in non-stop).
  void join(int core);
  // The core's run ended. The others wait at the end of their turns for it (all-
  // stop) until the board stops them too, or until hand_on().
  void leave(int core);
  // Non-stop: the cores that left no longer hold the others up.
  void hand_on();
  // Forgets every turn and the holder: for a reload, or a core put at another instant.
  void reset();

  // At the start of a translation block at instruction time `time`: returns false
  // at once while the core's turn lasts; otherwise once it may run on (false), or
  // true when `stop` is set: the caller stops the core there.
  bool at_block(int core, std::uint64_t time, const std::atomic<bool>& stop) override {
    if (unbound_) return stop.load(std::memory_order_relaxed);
    const auto i = static_cast<std::size_t>(core);
    if (time < turn_end_[i] && (scheme_ == Scheme::Parallel || holder_.load(std::memory_order_acquire) == core))
      return false;
    return end_of_turn(core, time, stop);
  }
  // Wakes cores waiting at the end of their turns so that they see a stop request.
  void wake();

 private:
  bool end_of_turn(int core, std::uint64_t time, const std::atomic<bool>& stop);
  bool barrier(int core, std::uint64_t time, const std::atomic<bool>& stop, std::unique_lock<std::mutex>& lock);
  bool baton(int core, std::uint64_t time, const std::atomic<bool>& stop, std::unique_lock<std::mutex>& lock);
  std::uint64_t end_after(std::uint64_t time) const { return (time / turn_length_ + 1) * turn_length_; }
  void wait(std::unique_lock<std::mutex>& lock, const std::atomic<bool>& stop, const std::function<bool()>& changed);
  bool everyone_arrived() const;  // with mutex_ held
  int next_after(int core) const;  // with mutex_ held

  const std::uint64_t turn_length_;
  Scheme scheme_ = Scheme::Sequential;
  bool unbound_ = false;
  Handoff handoff_;
  std::mutex mutex_;
  std::condition_variable cv_;
  // Guarded by mutex_.
  std::array<bool, kMaxCores> taking_part_{};
  std::array<bool, kMaxCores> left_{};
  std::array<bool, kMaxCores> arrived_{};  // parallel: waiting at the end of its turn
  std::array<bool, kMaxCores> fresh_{};    // its turn is found at its next block
  std::atomic<std::uint64_t> round_{0};    // parallel: barriers passed, for waiters to see
  // Read without the lock by the core itself, written under it.
  std::array<Relaxed<std::uint64_t>, kMaxCores> turn_end_;
  std::atomic<int> holder_{-1};
};

}  // namespace simboard
