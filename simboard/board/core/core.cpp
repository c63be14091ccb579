// One core on its engine: registers, traps, steps, the engine's callbacks and the
// run loop. Longer than the board's other files because the callbacks and the run
// loop share one run's state (skip, pending stop, undo, instruction time) and read
// best beside it; the checks of data accesses (stack guard, watchpoints) are in
// core_guard.cpp and core_watch.cpp.
#include "core.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <stdexcept>
#include <string>

#include "arm_access.hpp"

namespace simboard {

namespace {

constexpr std::array<int, kRegisterCount> kUnicornRegister = {
    UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,  UC_ARM_REG_R4,  UC_ARM_REG_R5,
    UC_ARM_REG_R6, UC_ARM_REG_R7, UC_ARM_REG_R8,  UC_ARM_REG_R9,  UC_ARM_REG_R10, UC_ARM_REG_R11,
    UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR, UC_ARM_REG_PC, UC_ARM_REG_CPSR};

// Unicorn keeps data accesses big-endian through the E bit: it must stay set.
constexpr std::uint32_t kCpsrBigEndian = 1u << 9;
constexpr std::uint32_t kCpsrReset = kCpsrBigEndian | 0xd3;  // SVC mode, IRQ and FIQ masked
constexpr std::uint32_t kCpsrMode = 0x1f;
constexpr std::uint64_t kNeverReached = 0xffffffffu;  // no ARM pc is odd and all ones

constexpr std::uint32_t kInterruptUndefined = 1;  // QEMU's EXCP_UDEF
constexpr std::uint32_t kInterruptDataAbort = 4;  // QEMU's EXCP_DATA_ABORT: a misaligned swap
// Code hooks kept without traps, for GDB's next insertion or step at their address;
// each one left costs a call where its instruction runs.
constexpr std::size_t kIdleSites = 16;

Core* self_of(void* p) { return static_cast<Core*>(p); }

const char* access_name(uc_mem_type type) {
  switch (type) {
    case UC_MEM_READ_UNMAPPED: return "read from unmapped address";
    case UC_MEM_WRITE_UNMAPPED: return "write to unmapped address";
    case UC_MEM_FETCH_UNMAPPED: return "fetch from unmapped address";
    case UC_MEM_WRITE_PROT: return "write to read-only address";
    case UC_MEM_READ_PROT: return "read from protected address";
    case UC_MEM_FETCH_PROT: return "fetch from non-executable address";
    default: return "bad access at";
  }
}

}  // namespace

// Unicorn 2.0.1 asserts (aborting the process) when a core in User mode is given a
// mode number the architecture does not define; other invalid modes it ignores
// without a word. Only the seven modes of ARMv4T reach it.
std::optional<std::string> cpsr_refusal(std::uint32_t value, ByteOrder order) {
  constexpr std::array<std::uint32_t, 7> kModes = {0x10, 0x11, 0x12, 0x13, 0x17, 0x1b, 0x1f};
  const std::uint32_t mode = value & kCpsrMode;
  if (std::find(kModes.begin(), kModes.end(), mode) == kModes.end())
    return fmt::format("mode 0x{:02x} is none of ARMv4T's (usr, fiq, irq, svc, abt, und, sys)", mode);
  if (order == ByteOrder::Big && (value & kCpsrBigEndian) == 0)
    return std::string("the E bit (bit 9) must stay set: the board's data is big-endian");
  if (order == ByteOrder::Little && (value & kCpsrBigEndian) != 0)
    return std::string("the E bit (bit 9) must stay clear: this core's data is little-endian");
  return std::nullopt;
}

Core::Core(int index, std::span<const MappedRegion> regions, ByteOrder order)
    : index_(index), order_(order), regions_(regions.begin(), regions.end()) {
  for (const MappedRegion& r : regions)
    if (r.data_only) data_only_.push_back({r.base, r.base + static_cast<std::uint32_t>(r.size)});
  auto engine = open_engine(regions, {&Core::before_data_access, this}, order);
  if (!engine) throw std::runtime_error(fmt::format("core {}: {}", index_, engine.error()));
  uc_ = std::move(*engine);
  uc_engine* uc = uc_.get();
  uc_hook hook = 0;
  check(uc_hook_add(uc, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&Core::on_invalid_memory), this, 1, 0),
        "add fault hook");
  check(uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&Core::on_interrupt), this, 1, 0),
        "add exception hook");
  check(uc_hook_add(uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&Core::on_block), this, 1, 0),
        "add stop-request hook");
  reset(0);
}

Core::~Core() = default;

void Core::check(uc_err err, const char* what) const {
  if (err != UC_ERR_OK)
    throw std::runtime_error(fmt::format("core {}: {}: {}", index_, what, uc_strerror(err)));
}

std::uint32_t Core::reg(int index) const {
  std::uint32_t value = 0;
  check(uc_reg_read(uc_.get(), kUnicornRegister.at(index), &value), "read register");
  return value;
}

void Core::set_reg(int index, std::uint32_t value) {
  if (index == kCpsrIndex)
    if (auto why = cpsr_refusal(value, order_))
      throw std::invalid_argument(fmt::format("core {}: cpsr 0x{:08x} refused: {}", index_, value, *why));
  check(uc_reg_write(uc_.get(), kUnicornRegister.at(index), &value), "write register");
}

void Core::reset(std::uint32_t entry) {
  last_trap_pc_.reset();
  follow_instructions(0, {});
  time_ = 0;
  // The mode first: r13 and r14 are SVC's own.
  set_reg(kCpsrIndex, order_ == ByteOrder::Big ? kCpsrReset : kCpsrReset & ~kCpsrBigEndian);
  for (int i = 0; i < kCpsrIndex; ++i) set_reg(i, 0);
  set_reg(kPcIndex, entry);
}

void Core::hook_site(std::uint32_t address) {
  if (const auto idle = std::find(idle_sites_.begin(), idle_sites_.end(), address); idle != idle_sites_.end()) {
    idle_sites_.erase(idle);
    return;
  }
  if (site_hooks_.contains(address)) return;
  uc_hook hook = 0;
  check(uc_hook_add(uc_.get(), &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&Core::on_code), this, address, address),
        "add code trap");
  site_hooks_.emplace(address, hook);
  drop_translations(address, address + 4);
}

// A hook without traps stays for the next use of its address; the oldest idle one
// goes, with the translations that call it, when there are too many.
void Core::idle_site(std::uint32_t address) {
  if (sites_.contains(address) || std::find(idle_sites_.begin(), idle_sites_.end(), address) != idle_sites_.end())
    return;
  idle_sites_.push_back(address);
  if (idle_sites_.size() <= kIdleSites) return;
  const std::uint32_t oldest = idle_sites_.front();
  idle_sites_.erase(idle_sites_.begin());
  const auto hook = site_hooks_.find(oldest);
  uc_hook_del(uc_.get(), hook->second);
  site_hooks_.erase(hook);
  drop_translations(oldest, oldest + 4);
}

// The mode first: writing the CPSR switches the banked sp and lr.
void Core::restore(const std::array<std::uint32_t, kRegisterCount>& registers, std::uint64_t time) {
  set_reg(kCpsrIndex, registers[kCpsrIndex]);
  for (int i = 0; i < kCpsrIndex; ++i) set_reg(i, registers[static_cast<std::size_t>(i)]);
  time_ = time;
  last_trap_pc_.reset();
}

Core::TrapId Core::add_trap(std::uint32_t address, Trap trap) {
  const TrapId id = next_trap_++;
  hook_site(address);
  sites_[address].emplace(id, std::move(trap));
  trap_addresses_.emplace(id, address);
  return id;
}

void Core::remove_trap(TrapId id) {
  const auto at = trap_addresses_.find(id);
  if (at == trap_addresses_.end()) return;
  const std::uint32_t address = at->second;
  trap_addresses_.erase(at);
  auto site = sites_.find(address);
  site->second.erase(id);
  if (site->second.empty()) {
    sites_.erase(site);
    idle_site(address);
  }
}

// Inside a trap the core leaves the engine before the trap's instruction, its
// traps done, and goes on from there with a step's hooks in place.
void Core::follow_instructions(std::uint32_t count, Step step) {
  follow_count_ = count;
  follow_ = count == 0 ? Step{} : std::move(step);
  if (count != 0 && running_ && !pending_ && stop_with({.kind = StopKind::Stepped, .pc = instruction_pc_}, true))
    follow_stop_ = true;
}

// The next instruction after one that does not branch; a branch ends its block.
void Core::hook_next_instruction(std::uint32_t pc) {
  const bool thumb = reg(kCpsrIndex) & kCpsrThumb;
  for (const std::uint32_t next : {pc + (thumb ? 2u : 4u), pc + 4u}) {
    hook_site(next);
    idle_site(next);
  }
}

// Between two entries into the engine: the followed instruction is reached (its
// step is called, its traps still to run), or the one a trap asked to follow from
// is (its traps ran).
void Core::take_follow_stop() {
  const std::uint32_t pc = pending_->pc;
  const bool traps_ran = stop_after_traps_;
  account_time_to(pc);
  block_time_ = time_;
  set_reg(kPcIndex, pc);
  instruction_pc_ = pc;
  if (!traps_ran && follow_count_ != 0) {
    const Step step = follow_;  // it may follow anew
    if (--follow_count_ == 0) follow_ = {};
    step(*this);
  }
  skip_pc_ = traps_ran ? std::optional(pc) : std::nullopt;
  following_ = follow_count_ != 0;
  follow_from_ = pc;
  if (following_) hook_next_instruction(pc);
}

void Core::flush_code(std::uint32_t begin, std::uint32_t end) {
  if (end <= begin) return;
  std::lock_guard lock(flush_mutex_);
  flush_ranges_.emplace_back(begin, end);
  flush_wanted_ = true;
}

void Core::apply_flushes() {
  if (!flush_wanted_) return;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  {
    std::lock_guard lock(flush_mutex_);
    ranges.swap(flush_ranges_);
    flush_wanted_ = false;
  }
  for (const auto& [begin, end] : ranges) drop_translations(begin, end);
}

void Core::drop_translations(std::uint32_t begin, std::uint32_t end) {
  block_without_multiple_ = {};
  if (end > begin) uc_ctl_remove_cache(uc_.get(), begin, end);
}

// Unicorn 2.0.1's whole-cache flush touches its entire code buffer (seconds of page
// zeroing); dropping the translations of the code executed so far is enough.
void Core::flush_all_code() { drop_translations(executed_low_, executed_high_); }

bool Core::stop_with(StopEvent event, bool after_traps) {
  if (pending_ && !follow_stop_) return false;  // the first reason wins, over following too
  follow_stop_ = false;
  event.core = index_;
  pending_ = std::move(event);
  stop_after_traps_ = after_traps;
  uc_emu_stop(uc_.get());
  return true;
}

std::uint32_t Core::data_access_pc(std::uint32_t address, bool write) const {
  return accessing_instruction(address, 1, write)->pc;
}

std::array<std::uint32_t, 16> Core::general_registers() const {
  std::array<std::uint32_t, 16> regs{};
  std::array<int, 15> ids{};
  std::array<void*, 15> values{};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    ids[i] = kUnicornRegister[i];
    values[i] = &regs[i];
  }
  check(uc_reg_read_batch(uc_.get(), ids.data(), values.data(), static_cast<int>(ids.size())), "read registers");
  return regs;
}

std::optional<std::uint32_t> Core::instruction_at(std::uint32_t address) const {
  const std::uint8_t* word = host_span(address, 4);
  if (!word) return std::nullopt;
  return static_cast<std::uint32_t>(load(std::span(word, 4), order_));
}

// The accessing instruction, decoded from the block start on. Unicorn says only
// that the registers now are those before it, so each instruction whose access
// covers the address is a candidate; the one taken is the first for which the
// block's instructions before it, followed from what is known now (registers they
// do not write, moves, arithmetic, loads), lead to the registers as they are. Those
// before an instruction already seen accessing in this block are passed over. The
// block start with this access alone when none is found (Thumb code).
std::optional<Core::Instruction> Core::accessing_instruction(std::uint32_t address, unsigned size, bool write,
                                                             Candidates which) const {
  const bool any = which == Candidates::Any;
  const Instruction unknown{block_start_, address, size, !write, write, false};
  const std::uint32_t cpsr = reg(kCpsrIndex);
  if (cpsr & kCpsrThumb) return any ? std::optional(unknown) : std::nullopt;
  const std::array<std::uint32_t, 16> now = general_registers();
  const ReadWord read = [](const void* self, std::uint32_t at, std::uint32_t length) -> std::optional<std::uint32_t> {
    const auto& core = *static_cast<const Core*>(self);
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
      const std::uint8_t* byte = core.host_byte(at + i);
      if (!byte) return std::nullopt;
      v = core.order_ == ByteOrder::Big ? v << 8 | *byte : v | std::uint32_t{*byte} << (8 * i);
    }
    return v;
  };
  std::optional<Instruction> first;
  std::uint16_t written = 0;  // by the instructions before the one looked at
  for (std::uint32_t at = block_start_; at - block_start_ < block_size_; at += 4) {
    const auto insn = instruction_at(at);
    if (!insn) break;
    if (at >= access_floor_) {
      std::array<std::uint32_t, 16> regs = now;
      regs[kPcIndex] = at;
      const auto access = data_access(*insn, regs, cpsr);
      if (access && (any || access->misaligned()) && engine_reaches(*access, address, write) &&
          (write ? access->writes : access->reads)) {
        const Instruction candidate{at, access->begin, access->length, access->reads, access->writes,
                                    access->misaligned()};
        if (!first) first = candidate;
        // Were this the accessing instruction, the registers the block wrote before
        // it would hold what those instructions gave them.
        TrackedRegisters state{now, {}};
        for (int i = 0; i < 16; ++i) state.known[static_cast<std::size_t>(i)] = !(written & (1u << i));
        for (std::uint32_t before = block_start_; before < at; before += 4)
          follow(*instruction_at(before), before, state, read, this);
        bool consistent = true;
        for (int i = 0; i < 15; ++i)
          if (state.known[static_cast<std::size_t>(i)] && state.regs[static_cast<std::size_t>(i)] != now[static_cast<std::size_t>(i)])
            consistent = false;
        if (consistent) return candidate;
      }
    }
    written |= written_registers(*insn);
  }
  if (!any) return std::nullopt;
  return first.value_or(unknown);
}

// The code hook of a trap address, an idle one, or a step's next instruction.
// A step's stop comes before the traps of the instruction it stops at, so those
// run once, on resume.
void Core::on_code(uc_engine*, std::uint64_t address, std::uint32_t, void* p) {
  Core& core = *self_of(p);
  const auto pc = static_cast<std::uint32_t>(address);
  core.instruction_pc_ = pc;
  if (core.pending_) return;  // stopping before this instruction: its traps wait
  if (core.time_limit_ && core.time_in_block(pc) >= *core.time_limit_) {
    core.stop_with({.kind = core.limit_kind_, .pc = pc}, false);
    return;
  }
  if (core.stepping_ && pc != core.step_from_) {
    core.stop_with({.kind = StopKind::Stepped, .pc = pc}, false);
    return;
  }
  if (core.following_ && pc != core.follow_from_) {
    core.follow_stop_ = core.stop_with({.kind = StopKind::Stepped, .pc = pc}, false);
    return;
  }
  if (core.skip_pc_ == pc) {
    core.skip_pc_.reset();
    return;
  }
  const auto site = core.sites_.find(pc);
  if (site == core.sites_.end()) return;
  for (auto& [id, trap] : site->second) {
    if (auto event = trap(core, pc)) {
      event->pc = pc;
      core.stop_with(std::move(*event), true);
    }
  }
}

// A stop asked for from another thread takes effect at the start of the next
// translation block, where the pc is exactly known. Unicorn's own uc_emu_stop from
// another thread may leave the core inside a block with a stale pc, and resuming
// there would run instructions twice. Code written while the core runs is dropped
// here too: the core leaves the engine before the block and runs on after the flush.
void Core::on_block(uc_engine*, std::uint64_t address, std::uint32_t size, void* p) {
  Core& core = *self_of(p);
  const auto pc = static_cast<std::uint32_t>(address);
  core.executed_low_ = std::min(core.executed_low_, pc);
  core.executed_high_ = std::max(core.executed_high_, pc + size);
  core.block_time_ = core.block_time_ + core.block_size_ / 4;  // the block before ran to its end
  core.block_start_ = pc;
  core.block_size_ = size;
  core.access_floor_ = pc;
  // A time limit at this block's start stops here; one inside it stops at a code
  // hook on its instruction, hooked first (the block is then translated again).
  if (core.time_limit_ && core.block_time_ + size / 4 > *core.time_limit_) {
    if (core.block_time_ >= *core.time_limit_) {
      core.stop_with({.kind = core.limit_kind_, .pc = pc}, false);
      return;
    }
    const std::uint32_t at = pc + static_cast<std::uint32_t>(*core.time_limit_ - core.block_time_) * 4;
    if (!core.site_hooks_.contains(at)) {
      core.limit_site_ = at;
      core.restart_ = core.stop_with({.kind = StopKind::Interrupted, .pc = pc}, false);
      return;
    }
  }
  // Every branch ends a block: a step's next instruction is here or at the hook
  // after the stepped one.
  if (core.stepping_ && !core.first_block_) {
    core.stop_with({.kind = StopKind::Stepped, .pc = pc}, false);
    return;
  }
  if (core.following_ && !core.first_block_) {
    core.follow_stop_ = core.stop_with({.kind = StopKind::Stepped, .pc = pc}, false);
    return;
  }
  // Taking turns, a stop request takes effect at the end of the core's turn (see Turns).
  const bool stop = core.turns_ ? core.turns_->at_block(core.index_, core.block_time_, core.stop_requested_)
                                : core.stop_requested_.load(std::memory_order_relaxed);
  if (stop) {
    core.stop_with({.kind = StopKind::Interrupted, .pc = pc}, false);  // before any code hook of the block
    return;
  }
  if (core.flush_wanted_.load(std::memory_order_relaxed)) {
    core.restart_ = core.stop_with({.kind = StopKind::Interrupted, .pc = pc}, false);
    return;
  }
  // The first instruction of a run is known with its registers: a misaligned
  // access of it stops here, unless its traps are still to run.
  if (core.first_block_ && (!core.sites_.contains(pc) || core.skip_pc_ == pc))
    if (auto fault = core.alignment_fault_at(pc)) {
      core.stop_with(std::move(*fault), core.skip_pc_ == pc);
      return;
    }
  if (!core.first_block_) core.skip_watch_pc_.reset();
  core.first_block_ = false;
}

// Unicorn abandons the accessing instruction: the registers are as before it. A
// store into a page protected for a watchpoint is no fault: the board makes it.
bool Core::on_invalid_memory(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t value,
                             void* p) {
  Core& core = *self_of(p);
  if (type == UC_MEM_WRITE_PROT && core.write_protected(static_cast<std::uint32_t>(address))) {
    core.protected_store(static_cast<std::uint32_t>(address), static_cast<unsigned>(size),
                         static_cast<std::uint64_t>(value));
    return true;
  }
  const bool fetch = type == UC_MEM_FETCH_UNMAPPED || type == UC_MEM_FETCH_PROT;
  const bool write = type == UC_MEM_WRITE_UNMAPPED || type == UC_MEM_WRITE_PROT;
  const std::uint32_t pc = fetch ? static_cast<std::uint32_t>(address)
                                 : core.data_access_pc(static_cast<std::uint32_t>(address), write);
  core.stop_with({.kind = StopKind::Fault, .pc = pc, .address = static_cast<std::uint32_t>(address),
                  .detail = fmt::format("core {}: {} 0x{:08x} at pc 0x{:08x}", core.index_, access_name(type),
                                        address, pc)},
                 false);
  return false;
}

void Core::on_interrupt(uc_engine*, std::uint32_t number, void* p) {
  Core& core = *self_of(p);
  const std::uint32_t pc = core.reg(kPcIndex);
  if (number == kInterruptDataAbort)
    if (auto fault = core.alignment_fault_at(pc)) {
      core.stop_with(std::move(*fault), false);
      return;
    }
  const std::string what = number == kInterruptUndefined ? "undefined instruction"
                                                         : fmt::format("processor exception {}", number);
  core.stop_with({.kind = StopKind::Fault, .pc = pc, .address = pc,
                  .detail = fmt::format("core {}: {} at pc 0x{:08x}", core.index_, what, pc),
                  .fault = number == kInterruptUndefined ? FaultKind::UndefinedInstruction : FaultKind::BadAccess},
                 false);
}

StopEvent Core::run(ResumeMode mode) {
  const std::uint32_t start = reg(kPcIndex);
  skip_pc_ = last_trap_pc_ == start ? std::optional(start) : std::nullopt;
  skip_watch_pc_ = last_watch_pc_ == start ? std::optional(start) : std::nullopt;
  last_trap_pc_.reset();
  last_watch_pc_.reset();
  stepping_ = mode == ResumeMode::Step;
  step_from_ = start;
  following_ = follow_count_ != 0;
  follow_from_ = start;
  if (stepping_ || following_) hook_next_instruction(start);

  block_time_ = time_;
  block_size_ = 0;
  running_ = true;
  ++runs_begun_;
  uc_err err = UC_ERR_OK;
  for (;;) {
    apply_flushes();
    pending_.reset();
    restart_ = false;
    follow_stop_ = false;
    first_block_ = true;
    if (stop_requested_ && !turns_) break;  // taking turns, it stops at the end of its turn
    const std::uint64_t begin = reg(kPcIndex) | ((reg(kCpsrIndex) & kCpsrThumb) ? 1u : 0u);
    err = uc_emu_start(uc_.get(), begin, kNeverReached, 0, 0);
    if (follow_stop_) {
      take_follow_stop();
      continue;
    }
    if (!restart_) break;
    if (limit_site_) {
      hook_site(*limit_site_);
      idle_site(*limit_site_);
      limit_site_.reset();
    }
    account_time_to(pending_->pc);  // none of that block ran
    block_time_ = time_;
    set_reg(kPcIndex, pending_->pc);  // the block start where written code was dropped
  }
  running_ = false;
  stepping_ = false;
  following_ = false;

  if (pending_) {
    StopEvent event = std::move(*pending_);
    pending_.reset();
    if (undo_) undo_access();
    account_time_to(event.pc);
    if (stop_after_traps_) last_trap_pc_ = event.pc;
    if (event.kind == StopKind::Watchpoint) last_watch_pc_ = event.pc;
    set_reg(kPcIndex, event.pc);  // the exact pc; Unicorn's may be a block start
    return event;
  }
  const std::uint32_t now = reg(kPcIndex);
  account_time_to(now);
  if (err == UC_ERR_INSN_INVALID)
    return {.core = index_, .kind = StopKind::Fault, .pc = now, .address = now,
            .detail = fmt::format("core {}: undefined instruction at pc 0x{:08x}", index_, now),
            .fault = FaultKind::UndefinedInstruction};
  if (err != UC_ERR_OK)
    return {.core = index_, .kind = StopKind::Fault, .pc = now, .address = now,
            .detail = fmt::format("core {}: {} at pc 0x{:08x}", index_, uc_strerror(err), now)};
  return {.core = index_, .kind = StopKind::Interrupted, .pc = now};
}

void Core::set_time_limit(std::optional<std::uint64_t> limit, StopKind kind) {
  time_limit_ = limit;
  limit_kind_ = kind;
}

void Core::request_stop() { stop_requested_ = true; }

// A stop inside the block being run ends the time there; one elsewhere (a fetch
// from the next block's address) came after the whole block.
void Core::account_time_to(std::uint32_t pc) {
  const bool inside = block_size_ != 0 && pc >= block_start_ && pc - block_start_ < block_size_;
  time_ = block_time_ + (inside ? (pc - block_start_) / 4 : block_size_ / 4);
  block_size_ = 0;
}

}  // namespace simboard
