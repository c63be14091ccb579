// Executing backwards on a deterministic board: checkpoints (see History) at every
// handoff of the turns and after every write of the debugger's while the board
// stands still, and replay from them. The board runs deterministically, so an
// instant is recreated by restoring the checkpoint before it and running forward
// again to the instruction time of the core that was running then; what happened
// on the way (breakpoint and watchpoint hits) comes out the same as the first time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "history.hpp"
#include "replayable.hpp"

namespace simboard {

class Replay {
 public:
  // Keeps at most `limit` bytes of checkpoints. `breakpoint_at` says where the
  // debugger's breakpoints are: a replay notes their hits.
  Replay(Replayable& machine, std::size_t limit, std::function<bool(std::uint32_t)> breakpoint_at);
  ~Replay();
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  // Forgets the past: the present becomes the first checkpoint (after a load).
  void start();
  // A write of the debugger's makes the recorded future another one.
  void after_debugger_write();
  // Only while all cores are stopped: one instruction of `core` back, or back to
  // the last breakpoint or watchpoint hit of any core before now. nullopt while a
  // core runs.
  std::optional<StopEvent> reverse(int core, ResumeMode mode);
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
  void restore_checkpoint(std::size_t index);
  std::optional<StopEvent> replay_to(std::size_t from, int core, std::uint64_t time, std::vector<Hit>* hits);
  std::optional<StopEvent> reverse_step(int core);
  std::optional<StopEvent> reverse_continue();

  Replayable& machine_;
  std::size_t limit_;
  std::function<bool(std::uint32_t)> breakpoint_at_;
  std::optional<History> history_;
  std::mutex history_mutex_;
  std::atomic<bool> replaying_{false};
};

}  // namespace simboard
