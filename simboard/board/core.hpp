// One ARM core of the board: a Unicorn engine over the board's shared memory, with
// code traps (breakpoints and the board's own probes), watchpoints, single-step
// and fault capture. run() executes on the calling thread until something stops
// the core; request_stop() may be called from any thread.
#pragma once

#include <unicorn/unicorn.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debug_target.hpp"
#include "engine.hpp"

namespace simboard {

class Ram;
class Turns;

// Why the core cannot take `value` as its CPSR: a mode ARMv4T does not have, or the
// E bit cleared (data would turn little-endian under big-endian code). nullopt when
// it can; the Thumb bit is allowed.
std::optional<std::string> cpsr_refusal(std::uint32_t value);

class Core {
 public:
  // A trap runs before the instruction at its address; a returned event stops the core.
  using Trap = std::function<std::optional<StopEvent>(Core&, std::uint32_t pc)>;
  using TrapId = std::uint64_t;

  Core(int index, std::span<const MappedRegion> regions);
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  int index() const { return index_; }

  std::uint32_t reg(int index) const;  // 0..15, kCpsrIndex
  // Throws std::invalid_argument for a CPSR that cpsr_refusal() refuses.
  void set_reg(int index, std::uint32_t value);
  // SVC mode with interrupts masked, its registers 0, pc = entry.
  void reset(std::uint32_t entry);

  TrapId add_trap(std::uint32_t address, Trap trap);
  void remove_trap(TrapId id);
  // A guard sees every store into [begin, end) as it happens; a returned event
  // stops the core (after the store) at the instruction that made it.
  using Guard = std::function<std::optional<StopEvent>(Core&, std::uint32_t address)>;
  void add_write_guard(std::uint32_t begin, std::uint32_t end, Guard guard);
  bool add_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind);
  bool remove_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind);
  // Drops translated code for [begin, end) after the debugger or the board wrote it.
  void flush_code(std::uint32_t begin, std::uint32_t end);
  void flush_all_code();

  // Instructions completed since the reset, exact while the core is stopped. In ARM
  // state a translation block is straight-line code of size / 4 instructions, so
  // the block hook counts whole blocks and a stop adds the part of its block before
  // the stop's pc.
  std::uint64_t instruction_time() const { return time_; }
  void set_instruction_time(std::uint64_t time) { time_ = time; }
  // Runs only in the turns of `turns` from now on (nullptr: free-running).
  void take_turns(Turns* turns) { turns_ = turns; }

  StopEvent run(ResumeMode mode);
  void request_stop();
  // Forgets a stop request that came after the core had stopped anyway; only while
  // it is not running.
  void clear_stop_request() { stop_requested_ = false; }
  bool running() const { return running_.load(); }
  // How many runs have begun executing; any thread.
  std::uint64_t runs_begun() const { return runs_begun_.load(); }

 private:
  struct TrapSite {
    uc_hook hook = 0;
    std::map<TrapId, Trap> traps;
  };
  struct Watch {
    std::uint32_t address, length;
    WatchKind kind;
    uc_hook hook;
  };

  static void on_code(uc_engine*, std::uint64_t address, std::uint32_t size, void* self);
  static void on_block(uc_engine*, std::uint64_t address, std::uint32_t size, void* self);
  static void on_trace(uc_engine*, std::uint64_t address, std::uint32_t size, void* self);
  static bool on_invalid_memory(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                                std::int64_t value, void* self);
  static void on_watch(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                       std::int64_t value, void* self);
  static void on_interrupt(uc_engine*, std::uint32_t number, void* self);
  static void on_guarded_write(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                               std::int64_t value, void* self);

  void stop_with(StopEvent event, bool after_traps);
  void account_time_to(std::uint32_t pc);
  void update_trace_hook();
  void check(uc_err err, const char* what) const;

  int index_;
  Engine uc_;
  std::map<std::uint32_t, TrapSite> sites_;
  std::map<TrapId, std::uint32_t> trap_addresses_;
  TrapId next_trap_ = 1;
  std::vector<Watch> watches_;
  struct GuardedRange {
    std::uint32_t begin, end;
    Guard guard;
  };
  std::vector<GuardedRange> guards_;
  uc_hook trace_hook_ = 0;

  // State of one run(); touched only on the running thread.
  std::optional<std::uint32_t> skip_pc_;      // trap address to pass once on resume
  std::optional<std::uint32_t> last_trap_pc_; // where the last trap stop happened
  std::optional<StopEvent> pending_;
  bool stop_after_traps_ = false;  // the pending stop's pc had its traps run already
  // Which instruction last ran its traps: while tracing, the trace hook and the
  // traps of one address run in the order they were added, so a stop decided by
  // the trace hook needs to know whether the traps came first.
  std::uint32_t traps_ran_at_ = 0;
  std::uint64_t traps_ran_seq_ = ~std::uint64_t{0};
  std::uint64_t trace_seq_ = 0;
  // The span of code executed so far: what a flush of all translations must cover.
  std::uint32_t executed_low_ = 0xffffffffu;
  std::uint32_t executed_high_ = 0;
  bool stepping_ = false;
  bool step_started_ = false;
  // Instruction time: time_ when stopped; while running, the block being run began
  // at block_time_ (none yet when block_size_ is 0).
  std::uint64_t time_ = 0;
  std::uint64_t block_time_ = 0;
  std::uint32_t block_start_ = 0, block_size_ = 0;
  Turns* turns_ = nullptr;
  std::optional<StopEvent> watch_hit_;

  std::atomic<bool> running_{false};
  std::atomic<std::uint64_t> runs_begun_{0};
  std::atomic<bool> stop_requested_{false};
};

}  // namespace simboard
