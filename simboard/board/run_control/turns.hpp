// Deterministic interleaving of the board's cores: one baton, passed round the
// cores that run, and only the core holding it executes. A core keeps the baton
// for a turn of a fixed number of its own instructions, checked at the start of
// each translation block, so where each turn ends is a function of the cores'
// instruction times alone and not of the host's scheduling. The cores keep their
// host threads; the others wait inside their block hook.
//
// All-stop: when a core stops, the baton stays where it is, so that no other core
// moves on before the board stops it too; the next start carries on from there.
// Non-stop (one core stops, the other runs on) hands the baton on explicitly.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "core.hpp"

namespace simboard {

class Turns final : public TurnGate {
 public:
  static constexpr int kMaxCores = 2;
  // Called on the thread of the core that ends its turn, with every core waiting:
  // the one moment the whole board stands still while running.
  using Handoff = std::function<void()>;

  // Who holds the baton and how far each turn goes: what a checkpoint keeps.
  struct State {
    int holder = -1;
    std::array<bool, kMaxCores> taking_part{};
    std::array<std::uint64_t, kMaxCores> turn_end{};
  };

  explicit Turns(std::uint64_t turn_length) : turn_length_(turn_length) {}

  void set_handoff(Handoff handoff) { handoff_ = std::move(handoff); }

  // Before a start of the board: which cores run now. The holder keeps the baton
  // if it is among them; otherwise the first of them takes it.
  void start(const std::array<bool, kMaxCores>& running);
  // A core that joins while others run (the second core's release, a core resumed
  // alone): it takes its first turn after the holder's.
  void join(int core);
  // The core's run ended; it no longer takes turns until it starts again.
  void leave(int core);
  // A holder that left passes the baton to the next core that takes part.
  void hand_on();
  // Forgets the holder and every turn: for a reload.
  void reset();
  // With every core stopped, or from a handoff.
  State state_locked() const;
  State state();
  void restore(const State& state);
  int holder() const { return holder_.load(); }

  // At the start of a translation block at instruction time `time`: returns at
  // once while the core's turn lasts, otherwise once it holds the baton again or
  // `stop` is set (the caller then stops the core there).
  void at_block(int core, std::uint64_t time, const std::atomic<bool>& stop) override {
    if (holder_.load(std::memory_order_acquire) == core && time < turn_end_[static_cast<std::size_t>(core)]) return;
    wait_for_turn(core, time, stop);
  }
  // Wakes cores waiting for the baton so that they see a stop request.
  void wake();

 private:
  void wait_for_turn(int core, std::uint64_t time, const std::atomic<bool>& stop);
  int next_after(int core) const;  // with mutex_ held

  const std::uint64_t turn_length_;
  Handoff handoff_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::array<bool, kMaxCores> taking_part_{};
  std::atomic<int> holder_{-1};
  bool fresh_turn_ = false;  // the holder's turn begins at its next block
  std::array<std::uint64_t, kMaxCores> turn_end_{};
};

}  // namespace simboard
