// One ARM core of the board: a Unicorn engine over the board's shared memory, with
// code traps (breakpoints and the board's own probes), watchpoints, single-step
// and fault capture. run() executes on the calling thread until something stops
// the core; request_stop() may be called from any thread.
//
// No hook sees every instruction: Unicorn 2.0.1 must drop translations for a code
// hook added or removed to take effect, never reclaims its code buffer, and slows
// every instruction under a hook that covers all of them. So each trap address has
// a code hook of its own, which costs nothing elsewhere; a step stops at the next
// translation block (the block hook) or at a code hook on the instruction after it;
// and a hook whose traps are gone stays, idle, for the next breakpoint or step at
// that address (GDB removes and inserts its breakpoints at every stop), the oldest
// idle ones dropped beyond a few. Watchpoints and the stack guard check the accesses
// that reach the board's own data-page callbacks (engine.hpp); elsewhere a page
// watched for stores loses its write permission, so that they come to the fault
// hook, and one watched for loads has a memory hook. Inside those callbacks Unicorn
// reports the pc of the block start: the accessing instruction is decoded from
// there on.
// A misaligned word or halfword access stops as an alignment fault
// (core_alignment.cpp).
#pragma once

#include <unicorn/unicorn.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "run_control.hpp"
#include "engine.hpp"
#include "relaxed.hpp"

namespace simboard {

struct DataAccess;

// Where a core of a deterministic board waits, at the start of each translation
// block at instruction time `time`, until it may run on (see Turns). True: the
// core stops there, for `stop` is set (a core taking turns sees a stop request
// only here).
class TurnGate {
 public:
  virtual bool at_block(int core, std::uint64_t time, const std::atomic<bool>& stop) = 0;

 protected:
  ~TurnGate() = default;
};

// Why a core in byte order `order` cannot take `value` as its CPSR: a mode ARMv4T
// does not have, or an E bit that does not say `order` (data would turn
// little-endian under big-endian code). nullopt when it can; the Thumb bit is allowed.
std::optional<std::string> cpsr_refusal(std::uint32_t value, ByteOrder order = ByteOrder::Big);

class Core {
 public:
  // A trap runs before the instruction at its address; a returned event stops the core.
  using Trap = std::function<std::optional<StopEvent>(Core&, std::uint32_t pc)>;
  using TrapId = std::uint64_t;

  Core(int index, std::span<const MappedRegion> regions, ByteOrder order = ByteOrder::Big);
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  int index() const { return index_; }

  std::uint32_t reg(int index) const;  // 0..15, kCpsrIndex
  // Throws std::invalid_argument for a CPSR that cpsr_refusal() refuses.
  void set_reg(int index, std::uint32_t value);
  // SVC mode with interrupts masked, its registers 0, pc = entry.
  void reset(std::uint32_t entry);
  // Inside a trap: the address of the instruction being run (Unicorn's own pc
  // register there may still hold the start of the translation block).
  std::uint32_t instruction_pc() const { return instruction_pc_; }

  // Inside a guard: the instruction that made the access to address.
  std::uint32_t data_access_pc(std::uint32_t address, bool write) const;

  // Traps and watchpoints change only while the core is stopped.
  TrapId add_trap(std::uint32_t address, Trap trap);
  void remove_trap(TrapId id);
  // Only on the core's own thread, inside a trap or a step: calls `step` before
  // each of the next `count` instructions the core runs, replacing the steps still
  // to come; the core goes on after each. It steps as a debugger's step does (the
  // engine leaves at the next instruction, at a hook there or at the next block),
  // so the instructions followed run at a step's cost.
  using Step = std::function<void(Core&)>;
  void follow_instructions(std::uint32_t count, Step step);
  // A guard sees every store into [begin, end) as it happens; a returned event
  // stops the core before the instruction that made the store, nothing of it done.
  using Guard = std::function<std::optional<StopEvent>(Core&, std::uint32_t address)>;
  void add_write_guard(std::uint32_t begin, std::uint32_t end, Guard guard);
  // An instruction whose access overlaps a watched byte (any width, load and store
  // multiple included) stops the core before it, nothing of it done, as ARM's
  // watchpoints do; the event's address is the first watched byte it accesses.
  // Resumed there, the core runs that instruction without stopping for it again.
  bool add_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind);
  bool remove_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind);
  // A watchpoint of `kind` covers `address`.
  bool watches(std::uint32_t address, WatchKind kind) const;
  // Drops translated code for [begin, end) after the debugger or the board wrote
  // it. Any thread, running or not: a running core drops it at its next block.
  void flush_code(std::uint32_t begin, std::uint32_t end);
  // Only while the core is stopped.
  void flush_all_code();
  // The span of code run since the core was made: [first, second).
  std::pair<std::uint32_t, std::uint32_t> executed_span() const { return {executed_low_, executed_high_}; }

  // Instructions completed since the reset, exact while the core is stopped. In ARM
  // state a translation block is straight-line code of size / 4 instructions, so
  // the block hook counts whole blocks and a stop adds the part of its block before
  // the stop's pc.
  // Also for a core waiting for its turn, at the start of a block.
  std::uint64_t instruction_time() const { return block_size_ != 0 ? std::uint64_t{block_time_} : std::uint64_t{time_}; }
  // Where the core stands: its pc, also for a core waiting for its turn (Unicorn's
  // pc register inside a block hook may still hold an address of the block before).
  std::uint32_t standing_pc() const { return block_size_ != 0 ? std::uint32_t{block_start_} : reg(kPcIndex); }
  // Inside a trap: the instruction time at the instruction at `pc` about to run.
  std::uint64_t time_in_block(std::uint32_t pc) const { return block_time_ + (pc - block_start_) / 4; }
  // Puts the core back at an earlier instant: registers and instruction time.
  void restore(const std::array<std::uint32_t, kRegisterCount>& registers, std::uint64_t time);
  // Stops the core, with a stop of `kind`, before the instruction that would make
  // its instruction time pass `limit` (a code hook on it, kept idle after); nullopt:
  // no limit. Only while stopped.
  void set_time_limit(std::optional<std::uint64_t> limit, StopKind kind = StopKind::Limit);
  // Runs only in the turns `turns` gives it from now on (nullptr: free-running).
  void take_turns(TurnGate* turns) { turns_ = turns; }

  StopEvent run(ResumeMode mode);
  void request_stop();
  // Forgets a stop request that came after the core had stopped anyway; only while
  // it is not running.
  void clear_stop_request() { stop_requested_ = false; }
  // A stop was asked for and the core has not stopped for it yet; any thread.
  bool stop_requested() const { return stop_requested_.load(std::memory_order_relaxed); }
  bool running() const { return running_.load(); }
  // How many runs have begun executing; any thread.
  std::uint64_t runs_begun() const { return runs_begun_.load(); }

 private:
  struct Watch {
    std::uint32_t address, length;
    WatchKind kind;
  };
  // A page outside the data-only pages watched for loads, seen through a memory hook.
  struct WatchedPage {
    std::uint32_t base;
    uc_hook hook;
  };
  // A page outside the data-only pages watched for stores only, mapped without write
  // permission; `permissions` are its own, given back when no watchpoint needs it.
  struct ProtectedPage {
    std::uint32_t base;
    std::uint32_t permissions;
  };
  struct GuardedRange {
    std::uint32_t begin, end;
    Guard guard;
  };
  // What a guard's or a watchpoint's stop takes back: the core cannot stop inside
  // its translation block, so the accessing instruction and the rest of the block
  // run on. The registers are those before the instruction, and the old values of
  // the bytes stored from then on in the pages the board sees.
  struct Undo {
    std::array<std::uint32_t, kRegisterCount> registers;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> bytes;  // address, old value
  };
  struct AddressSpan {
    std::uint32_t begin, end;
  };
  struct Instruction {
    std::uint32_t pc;
    std::uint32_t begin, length;  // all the bytes it reads or writes
    bool reads, writes;
    bool misaligned;  // an alignment fault, not an access
  };
  // Which instructions of a block accessing_instruction() may name.
  enum class Candidates { Any, Misaligned };
  static constexpr std::uint32_t kCpsrThumb = 1u << 5;

  static void on_code(uc_engine*, std::uint64_t address, std::uint32_t size, void* self);
  static void on_block(uc_engine*, std::uint64_t address, std::uint32_t size, void* self);
  static bool on_invalid_memory(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                                std::int64_t value, void* self);
  static void on_interrupt(uc_engine*, std::uint32_t number, void* self);
  static void on_hooked_access(uc_engine*, uc_mem_type type, std::uint64_t address, int size,
                               std::int64_t value, void* self);
  static void before_data_access(void* self, std::uint32_t address, unsigned size, bool write);
  void observe_access(std::uint32_t address, unsigned size, bool write);
  void guarded_store(std::uint32_t address, unsigned size);
  void watched_access(std::uint32_t address, unsigned size, bool write);
  bool write_protected(std::uint32_t address) const;
  void protected_store(std::uint32_t address, unsigned size, std::uint64_t value);
  bool multiple_reaches_watch();
  // Any: always an instruction (at worst the block start); Misaligned: nullopt
  // when no misaligned access of the block can be the one made.
  std::optional<Instruction> accessing_instruction(std::uint32_t address, unsigned size, bool write,
                                                   Candidates which = Candidates::Any) const;
  void stop_undoing(StopEvent event, std::uint32_t address, unsigned size, bool write);
  std::optional<StopEvent> alignment_fault_at(std::uint32_t pc) const;
  void check_ranges(std::uint32_t address, unsigned size, bool write);
  void observe_byte_store(std::uint32_t address);
  bool block_stores_misaligned() const;
  bool stop_if_misaligned(std::uint32_t address, unsigned size, bool write);
  // Whether the engine's access to `address` can be part of `access`.
  static bool engine_reaches(const DataAccess& access, std::uint32_t address, bool write);
  std::optional<std::uint32_t> instruction_at(std::uint32_t address) const;
  const std::uint8_t* host_span(std::uint32_t address, std::uint32_t length) const;  // in one region, or nullptr
  std::array<std::uint32_t, 16> general_registers() const;  // r0..r14, r15 left 0

  void hook_site(std::uint32_t address);
  void idle_site(std::uint32_t address);
  void hook_next_instruction(std::uint32_t pc);
  void take_follow_stop();
  void watch_pages();
  void hook_pages(const std::set<std::uint32_t>& wanted);
  void protect_pages(const std::set<std::uint32_t>& wanted);
  bool in_data_pages(std::uint64_t begin, std::uint64_t end) const;
  std::uint8_t* host_byte(std::uint32_t address) const;
  void keep_old_bytes(std::uint32_t address, unsigned size);
  void undo_access();
  bool stop_with(StopEvent event, bool after_traps);
  void account_time_to(std::uint32_t pc);
  void apply_flushes();
  void drop_translations(std::uint32_t begin, std::uint32_t end);
  void check(uc_err err, const char* what) const;

  int index_;
  ByteOrder order_;
  Engine uc_;
  std::vector<MappedRegion> regions_;  // the host bytes behind the core's memory
  std::map<std::uint32_t, std::map<TrapId, Trap>> sites_;
  std::map<std::uint32_t, uc_hook> site_hooks_;  // one code hook per trap address, idle ones too
  std::vector<std::uint32_t> idle_sites_;         // hooked addresses without traps, oldest first
  std::map<TrapId, std::uint32_t> trap_addresses_;
  TrapId next_trap_ = 1;
  std::vector<Watch> watches_;
  std::vector<WatchedPage> watched_pages_;
  std::vector<ProtectedPage> protected_pages_;
  // Accesses into [begin, end) are checked against the watchpoints: the watched
  // bytes and below them as far as a load or store multiple reaches.
  std::uint32_t watch_begin_ = 0xffffffffu;
  std::uint64_t watch_end_ = 0;
  std::vector<GuardedRange> guards_;
  std::vector<AddressSpan> data_only_;  // mapped as data only: accesses reach before_data_access
  // Stores into [begin, end) are checked by the guards.
  std::uint32_t guard_begin_ = 0xffffffffu;
  std::uint64_t guard_end_ = 0;

  std::mutex flush_mutex_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> flush_ranges_;  // guarded by flush_mutex_
  std::atomic<bool> flush_wanted_{false};

  // State of one run(); touched only on the running thread.
  std::uint32_t instruction_pc_ = 0;
  std::optional<std::uint32_t> skip_pc_;        // trap address to pass once on resume
  std::optional<std::uint32_t> last_trap_pc_;   // where the last trap stop happened
  std::optional<std::uint32_t> skip_watch_pc_;  // watched instruction to let run once on resume
  std::optional<std::uint32_t> last_watch_pc_;  // where the last watchpoint stop happened
  std::optional<StopEvent> pending_;
  bool stop_after_traps_ = false;  // the pending stop's pc had its traps run already
  bool restart_ = false;           // the pending stop only drops written code
  bool follow_stop_ = false;       // the pending stop is only the next instruction to follow
  std::optional<Undo> undo_;
  // The span of code executed so far: what a flush of all translations must cover.
  std::uint32_t executed_low_ = 0xffffffffu;
  std::uint32_t executed_high_ = 0;
  bool stepping_ = false;
  bool first_block_ = true;  // no block of this run has begun yet
  // In the block being run, the last instruction seen making a checked access: the
  // next one seen comes at or after it.
  std::uint32_t access_floor_ = 0;
  // A translation block with no load or store multiple; forgotten when code is dropped.
  struct Block {
    std::uint32_t start = 0, size = 0;
  };
  Block block_without_multiple_;
  // After a byte store off a word boundary, which may be a misaligned store's first
  // byte, the next byte (0: none) and the old value of the byte stored.
  std::uint32_t next_byte_ = 0;
  std::uint8_t first_byte_ = 0;
  std::uint32_t step_from_ = 0;
  // Followed instructions (follow_instructions): how many are still to come, the
  // step to call before each, and the instruction the engine runs before it leaves.
  std::uint32_t follow_count_ = 0;
  Step follow_;
  bool following_ = false;
  std::uint32_t follow_from_ = 0;
  // Instruction time: time_ when stopped; while running, the block being run began
  // at block_time_ (none yet when block_size_ is 0).
  Relaxed<std::uint64_t> time_{0};
  Relaxed<std::uint64_t> block_time_{0};
  Relaxed<std::uint32_t> block_start_{0};
  Relaxed<std::uint32_t> block_size_{0};
  TurnGate* turns_ = nullptr;
  std::optional<std::uint64_t> time_limit_;
  StopKind limit_kind_ = StopKind::Limit;
  std::optional<std::uint32_t> limit_site_;  // to hook before the run goes on: the limit's instruction

  std::atomic<bool> running_{false};
  std::atomic<std::uint64_t> runs_begun_{0};
  std::atomic<bool> stop_requested_{false};
};

}  // namespace simboard
