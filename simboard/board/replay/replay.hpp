// Executing backwards on a deterministic board whose cores share no variable:
// checkpoints (see History) at the end of every turn and at every write of the
// debugger's, and replay from them. An instant is recreated by
// restoring a checkpoint of its epoch from which it can be reached and running
// every core on to its instruction time, both at once and unbound by turns (a
// secondary held there runs once the primary has released it); breakpoint and
// watchpoint hits on the way come out as they did the first time. Steps back
// follow one another, so an instant far from its checkpoint leaves one a little
// before it.
//
// Going back, a core moves alone while it stays within its epoch; across a write
// of the debugger's the other core goes to the instant of the write (all-stop),
// or (non-stop: the other core stays as it was) that is the end of history. Going forward in
// an epoch before the last, the continuing cores stop at the instant of the next
// recorded write, it is made again there, and they go on: the recorded future
// comes back until a new write changes it.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "history.hpp"
#include "replayable.hpp"

namespace simboard {

class Replay {
 public:
  // Keeps at most `limit` bytes of checkpoints.
  Replay(Replayable& machine, std::size_t limit);
  ~Replay();
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  // Forgets the past: the present becomes the first checkpoint (after a load).
  void start();
  // A write of the debugger's, made by `write` at the present instant: running
  // cores stop for it at the end of their turns, so that it has an instant.
  void debugger_write(const std::function<void()>& write);
  // After an all-stop stop.
  void after_stop();
  // Only while all cores are stopped: one instruction of `core` back, or back to
  // the last breakpoint or watchpoint hit before now (see DebugTarget::reverse).
  std::optional<StopEvent> reverse(int core, ResumeMode mode, bool others_stay);

  // Before the cores start forward as `modes` asks; how they start. With
  // `others_stay` (non-stop) a core that stays is not moved.
  std::vector<ResumeMode> before_resume(std::span<const ResumeMode> modes, bool others_stay = false);
  // A stop the board made itself on the way through the recorded future; true when
  // it was one, and the cores go on (all-stop, or one core alone in non-stop).
  bool follow(const StopEvent& stop);
  bool follow_alone(const StopEvent& stop);
  // An interrupt at an exact instant, as a script needs (see BoardDebugger).
  void interrupt_at(int core, std::optional<std::uint64_t> time);

  // What `monitor history` says: the span of instruction time kept and its size.
  std::string report();
  // The cores run through the past again (probes that act on the present skip it).
  bool replaying() const { return replaying_; }

 private:
  struct Hit {
    StopEvent event;
    int core;
    std::uint64_t time;
  };
  using Limits = std::array<std::optional<std::uint64_t>, 2>;

  Instant now() const;
  void record_locked();
  void restore_checkpoint(std::size_t index);
  std::optional<StopEvent> run_to(const Instant& instant, std::vector<Hit>* hits);
  std::optional<StopEvent> replay(std::size_t from, const Instant& instant, std::vector<Hit>* hits);
  // nullopt: no checkpoint reaches the instant (with the core `staying` replayed
  // only so far, see kStayingReplay); else the stop that ended the run early, or none.
  std::optional<std::optional<StopEvent>> go_to(History::EpochId epoch, const Instant& instant,
                                                std::optional<std::size_t> staying = std::nullopt);
  StopEvent history_begin(int core, std::string why = {});  // why: for the log
  StopEvent back_to(History::EpochId epoch, const Instant& present, int core, std::string why);
  StopEvent reverse_step(int core, bool others_stay);
  StopEvent reverse_continue(int core, bool others_stay);
  void apply_limits(const Limits& corner);

  Replayable& machine_;
  std::size_t limit_;
  std::optional<History> history_;
  std::mutex history_mutex_;  // the end of a turn records while the debugger's thread may read
  std::atomic<bool> replaying_{false};
  bool corners_ = false;  // continuing cores stop at the instant of the next recorded write
  std::vector<ResumeMode> forward_modes_;  // how they were resumed
  Limits interrupt_at_{};
};

}  // namespace simboard
