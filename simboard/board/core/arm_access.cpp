#include "arm_access.hpp"

#include <bit>

namespace simboard {

namespace {

std::uint32_t bits(std::uint32_t v, int high, int low) { return (v >> low) & ((2u << (high - low)) - 1); }
bool bit(std::uint32_t v, int n) { return (v >> n) & 1u; }

bool condition_holds(std::uint32_t cond, std::uint32_t cpsr) {
  const bool n = bit(cpsr, 31), z = bit(cpsr, 30), c = bit(cpsr, 29), v = bit(cpsr, 28);
  switch (cond) {
    case 0x0: return z;
    case 0x1: return !z;
    case 0x2: return c;
    case 0x3: return !c;
    case 0x4: return n;
    case 0x5: return !n;
    case 0x6: return v;
    case 0x7: return !v;
    case 0x8: return c && !z;
    case 0x9: return !c || z;
    case 0xa: return n == v;
    case 0xb: return n != v;
    case 0xc: return !z && n == v;
    case 0xd: return z || n != v;
    case 0xe: return true;
    default: return false;  // 1111: no loads or stores that fault (PLD)
  }
}

// The pc reads as the instruction's address + 8.
std::uint32_t read_reg(std::span<const std::uint32_t, 16> regs, std::uint32_t n) {
  return n == 15 ? regs[15] + 8 : regs[n];
}

// The register offset of a word or byte transfer: Rm shifted by an immediate.
std::uint32_t shifted_offset(std::uint32_t insn, std::span<const std::uint32_t, 16> regs, std::uint32_t cpsr) {
  const std::uint32_t rm = read_reg(regs, bits(insn, 3, 0));
  const std::uint32_t amount = bits(insn, 11, 7);
  switch (bits(insn, 6, 5)) {
    case 0: return rm << amount;
    case 1: return amount == 0 ? 0 : rm >> amount;
    case 2: return static_cast<std::uint32_t>(static_cast<std::int32_t>(rm) >> (amount == 0 ? 31 : amount));
    default: return amount == 0 ? (bit(cpsr, 29) ? 0x80000000u : 0) | rm >> 1 : std::rotr(rm, static_cast<int>(amount));
  }
}

DataAccess single(std::uint32_t insn, std::uint32_t base, std::uint32_t offset, std::uint32_t length, bool load) {
  const bool pre = bit(insn, 24), up = bit(insn, 23);
  const std::uint32_t address = pre ? (up ? base + offset : base - offset) : base;
  return {address, length, load, !load};
}

}  // namespace

std::optional<DataAccess> data_access(std::uint32_t insn, std::span<const std::uint32_t, 16> regs, std::uint32_t cpsr) {
  if (!condition_holds(bits(insn, 31, 28), cpsr)) return std::nullopt;
  const std::uint32_t base = read_reg(regs, bits(insn, 19, 16));
  const bool load = bit(insn, 20);

  if (bits(insn, 27, 26) == 1) {  // LDR, STR, LDRB, STRB
    if (bit(insn, 25) && bit(insn, 4)) return std::nullopt;  // media instructions
    const std::uint32_t offset = bit(insn, 25) ? shifted_offset(insn, regs, cpsr) : bits(insn, 11, 0);
    return single(insn, base, offset, bit(insn, 22) ? 1 : 4, load);
  }
  if (bits(insn, 27, 25) == 4) {  // LDM, STM
    const auto count = static_cast<std::uint32_t>(std::popcount(bits(insn, 15, 0)));
    const bool pre = bit(insn, 24), up = bit(insn, 23);
    const std::uint32_t low = up ? base + (pre ? 4 : 0) : base - 4 * count + (pre ? 0 : 4);
    return DataAccess{low, 4 * count, load, !load};
  }
  if (bits(insn, 27, 25) == 0 && bit(insn, 7) && bit(insn, 4)) {
    const std::uint32_t kind = bits(insn, 6, 5);
    if (kind == 0) {  // SWP, SWPB: bits 27..23 00010, 21..20 00, 11..4 00001001
      if (bits(insn, 27, 23) != 2 || bits(insn, 21, 20) != 0 || bits(insn, 11, 4) != 9) return std::nullopt;
      return DataAccess{base, bit(insn, 22) ? 1u : 4u, true, true};
    }
    const std::uint32_t offset =
        bit(insn, 22) ? bits(insn, 11, 8) << 4 | bits(insn, 3, 0) : read_reg(regs, bits(insn, 3, 0));
    if (load) return single(insn, base, offset, kind == 2 ? 1 : 2, true);  // LDRH, LDRSB, LDRSH
    if (kind == 1) return single(insn, base, offset, 2, false);           // STRH
    return single(insn, base, offset, 8, kind == 2);                      // LDRD, STRD
  }
  return std::nullopt;
}

}  // namespace simboard
