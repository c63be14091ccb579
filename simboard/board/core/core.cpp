// One core on its engine: registers, traps, watchpoints, the engine's callbacks and
// the run loop. Longer than the board's other files because the callbacks and the
// run loop share one run's state (skip, pending stop, undo, instruction time) and
// read best beside it; the stack guard's store checks are in core_guard.cpp.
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

constexpr std::uint32_t kCpsrThumb = 1u << 5;
// Unicorn keeps data accesses big-endian through the E bit: it must stay set.
constexpr std::uint32_t kCpsrBigEndian = 1u << 9;
constexpr std::uint32_t kCpsrReset = kCpsrBigEndian | 0xd3;  // SVC mode, IRQ and FIQ masked
constexpr std::uint32_t kCpsrMode = 0x1f;
constexpr std::uint64_t kNeverReached = 0xffffffffu;  // no ARM pc is odd and all ones

constexpr std::uint32_t kInterruptUndefined = 1;  // QEMU's EXCP_UDEF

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

// The end of the memory mapped without a gap from address 0 (RAM, in one region or
// several): below it a trap lookup is one bit.
std::uint32_t dense_limit(std::span<const MappedRegion> regions) {
  std::uint64_t end = 0;
  for (bool grew = true; grew;) {
    grew = false;
    for (const MappedRegion& r : regions)
      if (r.base == end && r.size > 0) end += r.size, grew = true;
  }
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(end, 0xffffffffu));
}

}  // namespace

// Unicorn 2.0.1 asserts (aborting the process) when a core in User mode is given a
// mode number the architecture does not define; other invalid modes it ignores
// without a word. Only the seven modes of ARMv4T reach it.
std::optional<std::string> cpsr_refusal(std::uint32_t value) {
  constexpr std::array<std::uint32_t, 7> kModes = {0x10, 0x11, 0x12, 0x13, 0x17, 0x1b, 0x1f};
  const std::uint32_t mode = value & kCpsrMode;
  if (std::find(kModes.begin(), kModes.end(), mode) == kModes.end())
    return fmt::format("mode 0x{:02x} is none of ARMv4T's (usr, fiq, irq, svc, abt, und, sys)", mode);
  if ((value & kCpsrBigEndian) == 0) return std::string("the E bit (bit 9) must stay set: the board's data is big-endian");
  return std::nullopt;
}

Core::Core(int index, std::span<const MappedRegion> regions)
    : index_(index), regions_(regions.begin(), regions.end()), marks_(dense_limit(regions)) {
  for (const MappedRegion& r : regions)
    if (r.data_only) data_only_.push_back({r.base, r.base + static_cast<std::uint32_t>(r.size)});
  auto engine = open_engine(regions, {&Core::before_data_store, this});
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
    if (auto why = cpsr_refusal(value))
      throw std::invalid_argument(fmt::format("core {}: cpsr 0x{:08x} refused: {}", index_, value, *why));
  check(uc_reg_write(uc_.get(), kUnicornRegister.at(index), &value), "write register");
}

void Core::reset(std::uint32_t entry) {
  last_trap_pc_.reset();
  time_ = 0;
  set_reg(kCpsrIndex, kCpsrReset);  // the mode first: r13 and r14 are SVC's own
  for (int i = 0; i < kCpsrIndex; ++i) set_reg(i, 0);
  set_reg(kPcIndex, entry);
}

void Core::trace() {
  if (traced_) return;
  for (const auto& [address, hook] : site_hooks_) uc_hook_del(uc_.get(), hook);
  site_hooks_.clear();
  uc_hook hook = 0;
  check(uc_hook_add(uc_.get(), &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&Core::on_trace), this, 1, 0),
        "add trace hook");
  traced_ = true;
  flush_all_code();  // translated without the hook
}

void Core::hook_site(std::uint32_t address) {
  uc_hook hook = 0;
  check(uc_hook_add(uc_.get(), &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&Core::on_code), this, address, address),
        "add code trap");
  site_hooks_.emplace(address, hook);
  drop_translations(address, address + 4);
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
  auto& site = sites_[address];
  if (site.empty() && !traced_) hook_site(address);
  site.emplace(id, std::move(trap));
  trap_addresses_.emplace(id, address);
  marks_.mark(address);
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
    marks_.unmark(address);
    if (const auto hook = site_hooks_.find(address); hook != site_hooks_.end()) {
      uc_hook_del(uc_.get(), hook->second);
      site_hooks_.erase(hook);
      drop_translations(address, address + 4);
    }
  }
}

bool Core::add_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind) {
  if (length == 0) return false;
  trace();
  int type = 0;
  switch (kind) {
    case WatchKind::Write: type = UC_HOOK_MEM_WRITE; break;
    case WatchKind::Read: type = UC_HOOK_MEM_READ; break;
    case WatchKind::Access: type = UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE; break;
  }
  uc_hook hook = 0;
  if (uc_hook_add(uc_.get(), &hook, type, reinterpret_cast<void*>(&Core::on_watch), this, address,
                  std::uint64_t{address} + length - 1) != UC_ERR_OK)
    return false;
  watches_.push_back({address, length, kind, hook});
  return true;
}

bool Core::remove_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind) {
  for (auto it = watches_.begin(); it != watches_.end(); ++it) {
    if (it->address == address && it->length == length && it->kind == kind) {
      uc_hook_del(uc_.get(), it->hook);
      watches_.erase(it);
      return true;
    }
  }
  return false;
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
  if (end > begin) uc_ctl_remove_cache(uc_.get(), begin, end);
}

// Unicorn 2.0.1's whole-cache flush touches its entire code buffer (seconds of page
// zeroing); dropping the translations of the code executed so far is enough.
void Core::flush_all_code() { drop_translations(executed_low_, executed_high_); }

bool Core::stop_with(StopEvent event, bool after_traps) {
  if (pending_) return false;  // the first reason wins
  event.core = index_;
  pending_ = std::move(event);
  stop_after_traps_ = after_traps;
  uc_emu_stop(uc_.get());
  return true;
}

std::uint32_t Core::data_access_pc(std::uint32_t address, bool write) const {
  if (traced_ || (reg(kCpsrIndex) & kCpsrThumb)) return traced_ ? instruction_pc_ : block_start_;
  std::array<std::uint32_t, 16> regs{};
  for (int i = 0; i < 15; ++i) regs[static_cast<std::size_t>(i)] = reg(i);
  const std::uint32_t cpsr = reg(kCpsrIndex);
  for (std::uint32_t at = block_start_; at - block_start_ < block_size_; at += 4) {
    const std::uint8_t* word = host_byte(at);
    if (!word || !host_byte(at + 3)) break;
    regs[kPcIndex] = at;
    const std::uint32_t insn = std::uint32_t{word[0]} << 24 | std::uint32_t{word[1]} << 16 |
                               std::uint32_t{word[2]} << 8 | word[3];
    const auto access = data_access(insn, regs, cpsr);
    if (access && access->covers(address) && (write ? access->writes : access->reads)) return at;
  }
  return block_start_;
}

// Untraced: the code hook of a trap address.
void Core::on_code(uc_engine*, std::uint64_t address, std::uint32_t, void* p) {
  Core& core = *self_of(p);
  core.instruction_pc_ = static_cast<std::uint32_t>(address);
  core.attend(core.instruction_pc_);
}

// Runs before every instruction: kept to a store and a bit test unless the core
// steps, has a watchpoint hit to report, or reaches a trap.
void Core::on_trace(uc_engine*, std::uint64_t address, std::uint32_t, void* p) {
  Core& core = *self_of(p);
  const auto pc = static_cast<std::uint32_t>(address);
  core.instruction_pc_ = pc;
  ++core.instructions_;
  if (core.attention_ || core.marks_.marked(pc)) core.attend(pc);
}

// Stops for a step or a watchpoint come before the traps of the instruction they
// stop at, so those run once, on resume.
void Core::attend(std::uint32_t pc) {
  if (pending_) return;  // stopping before this instruction: its traps wait
  if (watch_hit_) {
    StopEvent event = std::move(*watch_hit_);
    watch_hit_.reset();
    event.pc = pc;
    stop_with(std::move(event), false);
    return;
  }
  if (stepping_) {
    if (step_started_) {
      stop_with({.kind = StopKind::Stepped, .pc = pc}, false);
      return;
    }
    step_started_ = true;
  }
  if (skip_pc_ == pc) {
    skip_pc_.reset();
    return;
  }
  const auto site = sites_.find(pc);
  if (site == sites_.end()) return;
  for (auto& [id, trap] : site->second) {
    if (auto event = trap(*this, pc)) {
      event->pc = pc;
      stop_with(std::move(*event), true);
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
  if (core.time_limit_ && core.block_time_ + size / 4 > *core.time_limit_) {
    core.stop_with({.kind = StopKind::Limit, .pc = pc}, false);
    return;
  }
  if (core.turns_) core.turns_->at_block(core.index_, core.block_time_, core.stop_requested_);
  if (core.stop_requested_.load(std::memory_order_relaxed))
    core.stop_with({.kind = StopKind::Interrupted, .pc = pc}, false);  // before any code hook of the block
  else if (core.flush_wanted_.load(std::memory_order_relaxed))
    core.restart_ = core.stop_with({.kind = StopKind::Interrupted, .pc = pc}, false);
}

void Core::on_watch(uc_engine*, uc_mem_type type, std::uint64_t address, int, std::int64_t, void* p) {
  Core& core = *self_of(p);
  if (core.watch_hit_ || core.pending_) return;
  const bool write = type == UC_MEM_WRITE;
  for (const Watch& w : core.watches_) {
    if (address < w.address || address >= std::uint64_t{w.address} + w.length) continue;
    if (w.kind == WatchKind::Write && !write) continue;
    if (w.kind == WatchKind::Read && write) continue;
    // Reported before the next instruction, once this access has completed.
    core.watch_hit_ = StopEvent{.core = core.index_, .kind = StopKind::Watchpoint,
                                .address = static_cast<std::uint32_t>(address), .watch = w.kind};
    core.attention_ = true;
    return;
  }
}

// Unicorn abandons the accessing instruction: the registers are as before it.
bool Core::on_invalid_memory(uc_engine*, uc_mem_type type, std::uint64_t address, int, std::int64_t, void* p) {
  Core& core = *self_of(p);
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
  const std::string what = number == kInterruptUndefined ? "undefined instruction"
                                                         : fmt::format("processor exception {}", number);
  core.stop_with({.kind = StopKind::Fault, .pc = pc, .address = pc,
                  .detail = fmt::format("core {}: {} at pc 0x{:08x}", core.index_, what, pc),
                  .fault = number == kInterruptUndefined ? FaultKind::UndefinedInstruction : FaultKind::BadAccess},
                 false);
}

StopEvent Core::run(ResumeMode mode) {
  if (mode == ResumeMode::Step) trace();
  const std::uint32_t start = reg(kPcIndex);
  skip_pc_ = last_trap_pc_ == start ? std::optional(start) : std::nullopt;
  last_trap_pc_.reset();
  watch_hit_.reset();
  stepping_ = mode == ResumeMode::Step;
  step_started_ = false;

  block_time_ = time_;
  block_size_ = 0;
  running_ = true;
  ++runs_begun_;
  uc_err err = UC_ERR_OK;
  for (;;) {
    apply_flushes();
    pending_.reset();
    restart_ = false;
    attention_ = stepping_;
    if (stop_requested_) break;
    const std::uint64_t begin = reg(kPcIndex) | ((reg(kCpsrIndex) & kCpsrThumb) ? 1u : 0u);
    err = uc_emu_start(uc_.get(), begin, kNeverReached, 0, 0);
    if (!restart_) break;
    account_time_to(pending_->pc);  // none of that block ran
    block_time_ = time_;
    set_reg(kPcIndex, pending_->pc);  // the block start where written code was dropped
  }
  running_ = false;
  stepping_ = false;

  if (pending_) {
    StopEvent event = std::move(*pending_);
    pending_.reset();
    if (undo_) undo_guarded_instruction();
    account_time_to(event.pc);
    if (stop_after_traps_) last_trap_pc_ = event.pc;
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

void Core::request_stop() { stop_requested_ = true; }

// A stop inside the block being run ends the time there; one elsewhere (a fetch
// from the next block's address) came after the whole block.
void Core::account_time_to(std::uint32_t pc) {
  const bool inside = block_size_ != 0 && pc >= block_start_ && pc - block_start_ < block_size_;
  time_ = block_time_ + (inside ? (pc - block_start_) / 4 : block_size_ / 4);
  block_size_ = 0;
}

}  // namespace simboard
