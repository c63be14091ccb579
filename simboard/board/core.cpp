#include "core.hpp"

#include "turns.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <stdexcept>
#include <string>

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

Core::Core(int index, std::span<const MappedRegion> regions) : index_(index) {
  auto engine = open_engine(regions);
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

Core::TrapId Core::add_trap(std::uint32_t address, Trap trap) {
  TrapSite& site = sites_[address];
  if (site.traps.empty()) {
    check(uc_hook_add(uc_.get(), &site.hook, UC_HOOK_CODE, reinterpret_cast<void*>(&Core::on_code), this,
                      address, address),
          "add code trap");
    flush_code(address, address + 4);
  }
  const TrapId id = next_trap_++;
  site.traps.emplace(id, std::move(trap));
  trap_addresses_.emplace(id, address);
  return id;
}

void Core::remove_trap(TrapId id) {
  const auto at = trap_addresses_.find(id);
  if (at == trap_addresses_.end()) return;
  const std::uint32_t address = at->second;
  trap_addresses_.erase(at);
  TrapSite& site = sites_.at(address);
  site.traps.erase(id);
  if (site.traps.empty()) {
    uc_hook_del(uc_.get(), site.hook);
    sites_.erase(address);
    flush_code(address, address + 4);
  }
}

void Core::add_write_guard(std::uint32_t begin, std::uint32_t end, Guard guard) {
  guards_.push_back({begin, end, std::move(guard)});
  uc_hook hook = 0;
  check(uc_hook_add(uc_.get(), &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&Core::on_guarded_write), this,
                    begin, end - 1),
        "add write guard");
}

void Core::on_guarded_write(uc_engine*, uc_mem_type, std::uint64_t address, int, std::int64_t, void* p) {
  Core& core = *self_of(p);
  for (const GuardedRange& g : core.guards_) {
    if (address < g.begin || address >= g.end) continue;
    if (auto event = g.guard(core, static_cast<std::uint32_t>(address))) {
      event->core = core.index_;
      event->pc = core.reg(kPcIndex);  // exact at a memory access
      core.stop_with(std::move(*event), false);
      return;
    }
  }
}

bool Core::add_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind) {
  if (length == 0) return false;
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
  update_trace_hook();
  return true;
}

bool Core::remove_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind) {
  for (auto it = watches_.begin(); it != watches_.end(); ++it) {
    if (it->address == address && it->length == length && it->kind == kind) {
      uc_hook_del(uc_.get(), it->hook);
      watches_.erase(it);
      update_trace_hook();
      return true;
    }
  }
  return false;
}

void Core::flush_code(std::uint32_t begin, std::uint32_t end) {
  if (end > begin) uc_ctl_remove_cache(uc_.get(), begin, end);
}

// The trace hook runs before every instruction; it exists only while the core
// single-steps or has watchpoints, so that both stop exactly at an instruction.
void Core::update_trace_hook() {
  const bool wanted = stepping_ || !watches_.empty();
  if (wanted == (trace_hook_ != 0)) return;
  if (wanted) {
    check(uc_hook_add(uc_.get(), &trace_hook_, UC_HOOK_CODE, reinterpret_cast<void*>(&Core::on_trace), this, 1, 0),
          "add trace hook");
  } else {
    uc_hook_del(uc_.get(), trace_hook_);
    trace_hook_ = 0;
  }
  flush_all_code();  // drop code translated with or without the hook
}

// Unicorn 2.0.1's whole-cache flush touches its entire code buffer (seconds of page
// zeroing); dropping the translations of the code executed so far is enough.
void Core::flush_all_code() { flush_code(executed_low_, executed_high_); }

void Core::stop_with(StopEvent event, bool after_traps) {
  if (pending_) return;  // the first reason wins
  event.core = index_;
  pending_ = std::move(event);
  stop_after_traps_ = after_traps;
  uc_emu_stop(uc_.get());
}

void Core::on_code(uc_engine*, std::uint64_t address, std::uint32_t, void* p) {
  Core& core = *self_of(p);
  const auto pc = static_cast<std::uint32_t>(address);
  if (core.pending_) return;  // stopping before this instruction: its traps wait
  if (core.skip_pc_ == pc) {
    core.skip_pc_.reset();
    return;
  }
  const auto site = core.sites_.find(pc);
  if (site == core.sites_.end()) return;
  core.traps_ran_at_ = pc;
  core.traps_ran_seq_ = core.trace_seq_;
  for (auto& [id, trap] : site->second.traps) {
    if (auto event = trap(core, pc)) {
      event->pc = pc;
      core.stop_with(std::move(*event), true);
    }
  }
}

// A stop asked for from another thread takes effect at the start of the next
// translation block, where the pc is exactly known. Unicorn's own uc_emu_stop from
// another thread may leave the core inside a block with a stale pc, and resuming
// there would run instructions twice.
void Core::on_block(uc_engine*, std::uint64_t address, std::uint32_t size, void* p) {
  Core& core = *self_of(p);
  const auto pc = static_cast<std::uint32_t>(address);
  core.executed_low_ = std::min(core.executed_low_, pc);
  core.executed_high_ = std::max(core.executed_high_, pc + size);
  core.block_time_ += core.block_size_ / 4;  // the block before ran to its end
  core.block_start_ = pc;
  core.block_size_ = size;
  if (core.turns_) core.turns_->at_block(core.index_, core.block_time_, core.stop_requested_);
  if (core.stop_requested_.load(std::memory_order_relaxed))
    core.stop_with({.kind = StopKind::Interrupted, .pc = pc}, false);  // before any code hook of the block
}

void Core::on_trace(uc_engine*, std::uint64_t address, std::uint32_t, void* p) {
  Core& core = *self_of(p);
  const auto pc = static_cast<std::uint32_t>(address);
  const std::uint64_t seq = ++core.trace_seq_;
  // Traps added before this hook have already run for this instruction.
  const bool after_traps = core.traps_ran_at_ == pc && core.traps_ran_seq_ == seq - 1;
  if (core.watch_hit_) {
    StopEvent event = std::move(*core.watch_hit_);
    core.watch_hit_.reset();
    event.pc = pc;
    core.stop_with(std::move(event), after_traps);
    return;
  }
  if (!core.stepping_) return;
  if (!core.step_started_) {
    core.step_started_ = true;
    return;
  }
  core.stop_with({.kind = StopKind::Stepped, .pc = pc}, after_traps);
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
    return;
  }
}

bool Core::on_invalid_memory(uc_engine*, uc_mem_type type, std::uint64_t address, int, std::int64_t, void* p) {
  Core& core = *self_of(p);
  const std::uint32_t pc = type == UC_MEM_FETCH_UNMAPPED || type == UC_MEM_FETCH_PROT
                               ? static_cast<std::uint32_t>(address)
                               : core.reg(kPcIndex);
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
  const std::uint32_t pc = reg(kPcIndex);
  skip_pc_ = last_trap_pc_ == pc ? std::optional(pc) : std::nullopt;
  last_trap_pc_.reset();
  pending_.reset();
  watch_hit_.reset();
  stepping_ = mode == ResumeMode::Step;
  step_started_ = false;
  update_trace_hook();

  block_time_ = time_;
  block_size_ = 0;
  running_ = true;
  ++runs_begun_;
  uc_err err = UC_ERR_OK;
  if (!stop_requested_) {
    const std::uint64_t begin = pc | ((reg(kCpsrIndex) & kCpsrThumb) ? 1u : 0u);
    err = uc_emu_start(uc_.get(), begin, kNeverReached, 0, 0);
  }
  running_ = false;
  stepping_ = false;  // the trace hook stays until a run that wants none: steps come in runs

  if (pending_) {
    StopEvent event = std::move(*pending_);
    pending_.reset();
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
