// Alignment faults, as an ARMv4T core with alignment checking takes them: a word or
// halfword access, single or multiple, at an address that is not a multiple of its
// size aborts before any of it is made. Unicorn 2.0.1 ignores SCTLR.A and makes such
// an access the ARMv6 way (the bytes at the address), so the core stops it itself:
// - where it knows the instruction and its registers exactly: the first instruction
//   of a run (a step, or a continue from a stop), and a misaligned swap, which the
//   engine aborts itself;
// - in the data pages' callbacks, for stores: Unicorn makes a misaligned store there
//   as byte stores from its address on, a pattern observe_access() looks for at the
//   cost of a comparison; only then are registers read and the block decoded;
// - in the data pages' callbacks, for a load that a watchpoint sees.
// A misaligned load elsewhere in a run comes to the data pages as two aligned loads
// of its size, as a load multiple's words and two loads in a row do (every function
// return's pop): telling them apart at each such pair cost 12% of the loop's host
// instructions in a trial, so such a load, and any misaligned access a run makes to
// other pages (code, free RAM), goes as the engine does it.
#include "core.hpp"

#include <fmt/format.h>

#include <span>
#include <string>

#include "arm_access.hpp"

namespace simboard {

namespace {

std::string transfer_name(const DataAccess& access) {
  if (access.multiple) return access.reads ? "load multiple" : "store multiple";
  if (access.reads && access.writes) return "swap";
  return fmt::format("{} {}", access.alignment == 2 ? "halfword" : "word", access.reads ? "load" : "store");
}

}  // namespace

// A misaligned load reaches the board as aligned loads of its transfer size, which
// cover the aligned words around it; a store, as the bytes it writes.
bool Core::engine_reaches(const DataAccess& access, std::uint32_t address, bool write) {
  if (write || !access.misaligned()) return access.covers(address);
  const std::uint32_t low = access.begin & ~(access.alignment - 1);
  return address - low < access.length + access.alignment;
}

// The registers but the pc are those the instruction at pc starts with.
std::optional<StopEvent> Core::alignment_fault_at(std::uint32_t pc) const {
  const auto insn = instruction_at(pc);
  if (!insn || !wide_transfer(*insn)) return std::nullopt;
  const std::uint32_t cpsr = reg(kCpsrIndex);
  if (cpsr & kCpsrThumb) return std::nullopt;  // the decoder knows ARM state only
  std::array<std::uint32_t, 16> regs = general_registers();
  regs[kPcIndex] = pc;
  const auto access = data_access(*insn, regs, cpsr);
  if (!access || !access->misaligned()) return std::nullopt;
  return StopEvent{.core = index_,
                   .kind = StopKind::Fault,
                   .pc = pc,
                   .address = access->begin,
                   .detail = fmt::format("core {}: alignment fault: {} at 0x{:08x} at pc 0x{:08x}", index_,
                                         transfer_name(*access), access->begin, pc),
                   .fault = FaultKind::Alignment};
}

// Whether a word or halfword store of the block, single or multiple, would be
// misaligned with the registers as they are now. The storing instruction has them
// exactly, so none such means no fault; the others' may be stale, which costs only
// the exact check. Only the registers those addresses need are read.
bool Core::block_stores_misaligned() const {
  std::array<std::uint32_t, 16> regs{};
  std::uint16_t known = 0;
  const auto value = [&](std::uint32_t n) {
    if (!(known & (1u << n))) regs[n] = reg(static_cast<int>(n));
    known = static_cast<std::uint16_t>(known | 1u << n);
    return regs[n];
  };
  const std::uint8_t* code = host_span(block_start_, block_size_);
  if (!code) return true;
  for (std::uint32_t pc = block_start_; pc - block_start_ < block_size_; pc += 4) {
    const auto insn = static_cast<std::uint32_t>(load(std::span(code + (pc - block_start_), 4), order_));
    // Bits 27..25 and 20: a store of one word (01x, 0), of several (100, 0), or a
    // halfword store (000, 0, bits 7 and 4 set); a misaligned swap never gets here
    // (the engine aborts it).
    const bool store = !(insn & (1u << 20)) && ((insn & 0x0c000000u) == 0x04000000u ||
                                                (insn & 0x0e000000u) == 0x08000000u ||
                                                (insn & 0x0e000090u) == 0x00000090u);
    if (!store) continue;
    const auto t = wide_transfer(insn);
    if (!t || t->load) continue;
    if (t->register_offset) {
      for (const std::uint32_t n : {t->base, insn & 0xf})
        if (n != kPcIndex) value(n);
      regs[kPcIndex] = pc;
      const auto access = data_access((insn & 0x0fffffffu) | 0xe0000000u, regs, reg(kCpsrIndex));  // as if its condition held
      if (access && access->misaligned()) return true;
    } else if (((t->base == kPcIndex ? pc + 8 : value(t->base)) + t->offset) & (t->size - 1)) {
      return true;
    }
  }
  return false;
}

// If an instruction of the block makes a misaligned access that this access can
// be part of, the core stops before it. A store's first byte, when it came before,
// is already written: its old value goes back too.
bool Core::stop_if_misaligned(std::uint32_t address, unsigned size, bool write) {
  const auto insn = accessing_instruction(address, size, write, Candidates::Misaligned);
  if (!insn) return false;
  auto fault = alignment_fault_at(insn->pc);
  if (!fault) return false;
  const bool began_before = fault->address == address - 1;
  stop_undoing(std::move(*fault), address, size, write);
  if (began_before) undo_->bytes.emplace_back(address - 1, first_byte_);
  return true;
}

}  // namespace simboard
