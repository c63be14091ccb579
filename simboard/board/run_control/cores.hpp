// The board's cores, each on a host thread of its own, and how they run and stop:
// all-stop, where the first stop of any core stops them all (cores.cpp), or each
// on its own, as GDB's non-stop mode drives them (cores_non_stop.cpp). On a
// deterministic board the cores take turns (see Turns). A held core (the second
// one until the board releases it) does not move: a step of it ends where it
// stands, a continue waits for the release.
//
// Every stop a core makes is produced once, on its thread, and goes to the one
// who resumed it exactly once. Per core:
//
//   state      what it means                    leaves it by
//   stopped    idle, nothing to tell            resume: running (a held core:
//                                               awaiting release, or a step's
//                                               stop at once)
//   running    busy on its thread               its run ends: result
//   awaiting   resumed while held               release: running; interrupt:
//                                               result (Interrupted)
//   result     a stop not yet taken by a        wait_for_stop / wait_for_core_stop
//              waiter                           takes it: stopped, or owed
//   owed       a real stop (breakpoint,         the core's next resume: told as
//              watchpoint, fault, halt) that    its answer with nothing run; or
//              all-stop held back when another  dropped if it no longer stands
//              core's stop was told             (its point was removed), and the
//                                               core runs as if it never stopped;
//                                               reset, restore: gone
//
// All-stop: the waiter takes the results of every core, tells one (a real stop,
// else a limit of the board's own, else an interrupt) and keeps each other real
// one as that core's owed stop.
// A core that is not resumed keeps what it owes: a stop is never the answer to a
// resume of another core. Non-stop takes each result as it comes.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "core.hpp"
#include "run_control.hpp"
#include "turns.hpp"

namespace simboard {

// A core's turn in deterministic mode, in its instructions: long enough that the
// cores meet at the end of turns (or pass the baton) seldom, short enough that a
// stop of the other core, which waits for the end of the turn, comes at once.
inline constexpr std::uint64_t kTurnLength = 20000;

class Cores {
 public:
  static constexpr int kCount = Turns::kMaxCores;

  // Every core over the same regions of host memory; deterministic: taking turns.
  Cores(std::span<const MappedRegion> regions, bool deterministic);
  ~Cores() { quit(); }
  // Stops the cores and joins their threads, for good.
  void quit();
  Cores(const Cores&) = delete;
  Cores& operator=(const Cores&) = delete;

  int count() const { return static_cast<int>(workers_.size()); }
  Core& core(int index) { return workers_.at(static_cast<std::size_t>(index))->core; }
  const Core& core(int index) const { return workers_.at(static_cast<std::size_t>(index))->core; }
  Turns& turns() { return turns_; }
  const Turns& turns() const { return turns_; }

  // Stops every running core, and one waiting for its release, and waits until
  // none runs; their stops stay to be told (or forgotten by reset()).
  void stop_all();
  // Whether an owed stop still stands when its core is resumed (its breakpoint or
  // watchpoint is still inserted); none: every one does.
  void set_owed_check(std::function<bool(const StopEvent&)> stands);
  // Drops every owed stop: those of a replay belong to no debugger.
  void forget_owed();
  // With every core stopped: forgets the stops not yet told and every turn (for a
  // reload), then holds the core `held` (or none, -1).
  void reset(int held);
  // Any thread, without waiting: a checkpoint reads it while the board stands still.
  bool held(int core) const { return workers_.at(static_cast<std::size_t>(core))->held.load(); }
  // Puts a held core at `entry` and lets it go: it runs at once when it was
  // resumed while held (and owes no stop). False when it was not held. The
  // releasing core's instruction time is kept: before it, the released core was held.
  bool release(int core, std::uint32_t entry, std::uint64_t releaser_time);
  std::optional<std::uint64_t> released_at(int core) const {
    return workers_.at(static_cast<std::size_t>(core))->released_at;
  }
  // With every core stopped: the held cores of an earlier instant; the stops not
  // yet told belong to the present and go.
  void restore_held(const std::array<bool, kCount>& held);
  bool idle() const;  // no core running

  // All-stop. Starts the cores as asked and returns at once.
  void resume(std::span<const ResumeMode> per_core);
  // Waits until every core is stopped again and says why; nullopt on timeout.
  std::optional<StopEvent> wait_for_stop(std::chrono::milliseconds timeout);
  void interrupt();

  // Each core on its own. A core resumed while held counts as running.
  bool core_running(int core) const;
  std::optional<StopEvent> wait_for_core_stop(std::chrono::milliseconds timeout);
  void interrupt_core(int core);
  // Called, from any thread, whenever a core stops.
  void set_stop_listener(std::function<void()> listener);
  // Runs change with every core stopped; running cores stop for it and go on after.
  void with_cores_paused(const std::function<void()>& change);

 private:
  struct Worker {
    Worker(int index, std::span<const MappedRegion> regions) : core(index, regions) {}
    Core core;
    ResumeMode command = ResumeMode::Stay;  // guarded by mutex_
    bool busy = false;
    std::atomic<bool> held{false};
    bool awaiting_release = false;  // resumed while held: runs once released
    std::optional<std::uint64_t> released_at;  // the releaser's instruction time then
    ResumeMode resumed_as = ResumeMode::Stay;  // what its running was asked to do
    std::optional<StopEvent> result;
    std::optional<StopEvent> owed;  // all-stop held it back behind another core's stop
    std::thread thread;
  };

  void work(Worker& worker);
  // With mutex_ held: starts a core, stops one, stops all and waits until none
  // runs, tells waiters that a core stopped.
  void start_locked(Worker& w, ResumeMode mode);
  // Owed stops of the cores resumed as `per_core` that still stand become their
  // results; false when none does.
  bool tell_owed_locked(std::span<const ResumeMode> per_core);
  void interrupt_locked(Worker& w);
  void stop_all_locked(std::unique_lock<std::mutex>& lock);
  void tell_stop_locked();

  std::vector<std::unique_ptr<Worker>> workers_;
  Turns turns_{kTurnLength};
  mutable std::mutex mutex_;
  std::condition_variable work_cv_;
  std::condition_variable stop_cv_;
  bool quitting_ = false;
  std::function<bool(const StopEvent&)> owed_check_;
  std::function<void()> stop_listener_;
};

}  // namespace simboard
