/*
 * Decodes ARM-state instruction words by their bit fields, without running them, to tell which
 * memory bytes a transfer touches and which registers an instruction may change. data_access
 * builds an address range from condition, base and offset; written_registers gives a mask that may
 * name too many registers. follow uses both to carry a partly known register set over one
 * instruction: it computes plain data processing itself, takes a single transfer's address from
 * data_access and its value from the caller's read callback, and otherwise marks registers
 * unknown. The functions keep nothing between calls, so a sequence is followed by passing the same
 * state in instruction order.
 */
#include "arm_access.hpp"

#include <bit>

namespace simboard {

namespace {

// Both ends are inclusive. The mask starts from 2u, not 1u, so that a full 32-bit field wraps to
// all ones instead of shifting by 32.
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
    // An amount of 0 encodes a shift by 32, which leaves nothing of rm.
    case 1: return amount == 0 ? 0 : rm >> amount;
    // Here 0 also means 32; shifting by 31 gives the same fill of sign bits and stays within what
    // C++ defines.
    case 2: return static_cast<std::uint32_t>(static_cast<std::int32_t>(rm) >> (amount == 0 ? 31 : amount));
    // A rotate by 0 encodes RRX: the carry enters at bit 31 above rm shifted right by one.
    default: return amount == 0 ? (bit(cpsr, 29) ? 0x80000000u : 0) | rm >> 1 : std::rotr(rm, static_cast<int>(amount));
  }
}

DataAccess single(std::uint32_t insn, std::uint32_t base, std::uint32_t offset, std::uint32_t length, bool load) {
  const bool pre = bit(insn, 24), up = bit(insn, 23);
  // A post-indexed transfer uses the bare base; its offset only matters for the writeback, which
  // follow works out.
  const std::uint32_t address = pre ? (up ? base + offset : base - offset) : base;
  return {address, length, load, !load, length};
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
    // Registers fill ascending addresses in either direction, so the lowest one is needed. With
    // base 0x1000 and three registers, decrement-before starts at 0x1000 - 12 = 0xff4 and
    // decrement-after at 0xff8.
    const std::uint32_t low = up ? base + (pre ? 4 : 0) : base - 4 * count + (pre ? 0 : 4);
    return DataAccess{low, 4 * count, load, !load, 4, true};
  }
  if (bits(insn, 27, 25) == 0 && bit(insn, 7) && bit(insn, 4)) {
    const std::uint32_t kind = bits(insn, 6, 5);
    if (kind == 0) {  // SWP, SWPB: bits 27..23 00010, 21..20 00, 11..4 00001001
      // Multiplies share this bit pattern and are turned away here.
      if (bits(insn, 27, 23) != 2 || bits(insn, 21, 20) != 0 || bits(insn, 11, 4) != 9) return std::nullopt;
      const std::uint32_t size = bit(insn, 22) ? 1 : 4;
      return DataAccess{base, size, true, true, size};
    }
    const std::uint32_t offset =
        bit(insn, 22) ? bits(insn, 11, 8) << 4 | bits(insn, 3, 0) : read_reg(regs, bits(insn, 3, 0));
    if (load) return single(insn, base, offset, kind == 2 ? 1 : 2, true);  // LDRH, LDRSB, LDRSH
    if (kind == 1) return single(insn, base, offset, 2, false);           // STRH
    // With the load bit clear, kind 2 is still a load, so the direction comes from kind and not
    // from bit 20.
    DataAccess pair = single(insn, base, offset, 8, kind == 2);           // LDRD, STRD
    pair.alignment = 1;  // undefined on ARMv4T: the core refuses it before any access
    return pair;
  }
  return std::nullopt;
}

namespace {

std::uint16_t reg_bit(std::uint32_t n) { return static_cast<std::uint16_t>(1u << n); }

// Bits 7 and 4 both set without an immediate mark multiplies, swaps and the halfword transfers,
// which are not data processing.
bool is_data_processing(std::uint32_t insn) {
  return bits(insn, 27, 26) == 0 && !(bits(insn, 25, 25) == 0 && bit(insn, 7) && bit(insn, 4)) &&
         !(bits(insn, 24, 23) == 2 && !bit(insn, 20));  // not MRS, MSR, BX
}

}  // namespace

// The condition is not looked at: an instruction that may be skipped still counts as writing.
std::uint16_t written_registers(std::uint32_t insn) {
  const std::uint32_t rd = bits(insn, 15, 12), rn = bits(insn, 19, 16);
  if (bits(insn, 27, 25) == 4) {  // LDM, STM
    std::uint16_t written = bit(insn, 21) ? reg_bit(rn) : 0;
    if (bit(insn, 20)) written |= static_cast<std::uint16_t>(bits(insn, 15, 0));
    return written;
  }
  if (bits(insn, 27, 25) == 5) return bit(insn, 24) ? reg_bit(14) : 0;  // B, BL
  if (bits(insn, 27, 26) == 1 || (bits(insn, 27, 25) == 0 && bit(insn, 7) && bit(insn, 4) && bits(insn, 6, 5) != 0)) {
    std::uint16_t written = bit(insn, 20) ? reg_bit(rd) : 0;  // loads and stores
    // Post-indexed forms write the base back whatever bit 21 says.
    if (!bit(insn, 24) || bit(insn, 21)) written |= reg_bit(rn);  // writeback
    return written;
  }
  if (bits(insn, 27, 26) == 3) return 0;  // coprocessor, SWI: none of r0..r14
  // The destination's place varies, as a multiply has it in bits 19..16, so each field that could
  // name one is included. A register named needlessly only costs follow some knowledge.
  return reg_bit(rd) | reg_bit(rn) | reg_bit(bits(insn, 11, 8)) | reg_bit(bits(insn, 3, 0));  // anything else: any
}

void follow(std::uint32_t insn, std::uint32_t pc, TrackedRegisters& state, ReadWord read, const void* context) {
  auto& regs = state.regs;
  auto& known = state.known;
  // The instruction's own address is stored, since read_reg adds the 8; pc-relative operands are
  // thus known.
  regs[15] = pc;
  known[15] = true;
  const auto forget = [&](std::uint16_t mask) {
    for (int i = 0; i < 15; ++i)
      if (mask & reg_bit(static_cast<std::uint32_t>(i))) known[static_cast<std::size_t>(i)] = false;
  };
  const auto value = [&](std::uint32_t n) { return read_reg(regs, n); };
  const auto is_known = [&](std::uint32_t n) { return known[n]; };
  const std::uint32_t rd = bits(insn, 15, 12), rn = bits(insn, 19, 16), rm = bits(insn, 3, 0);
  // Flags are not tracked, so a conditional instruction's effect is open and its registers are
  // forgotten below.
  const bool always = bits(insn, 31, 28) == 0xe;
  if (always && is_data_processing(insn) && (bit(insn, 25) || !bit(insn, 4))) {
    const std::uint32_t op = bits(insn, 24, 21);
    if (op >= 8 && op <= 11) return;  // TST, TEQ, CMP, CMN: flags only
    if (rd == 15) return;             // a branch: the block ends
    std::uint32_t operand = 0;
    bool operand_known = true;
    if (bit(insn, 25)) {
      // The 8-bit value is rotated right by twice the 4-bit field: 0xff with field 4 rotates by 8
      // to 0xff000000.
      operand = std::rotr(bits(insn, 7, 0), static_cast<int>(2 * bits(insn, 11, 8)));
    } else if (bits(insn, 6, 5) == 3 && bits(insn, 11, 7) == 0) {
      operand_known = false;  // RRX reads the carry
    } else {
      // The zero cpsr has no effect, as the one shift that reads the carry was taken out above.
      operand = shifted_offset(insn, regs, 0);
      operand_known = is_known(rm);
    }
    // This may be a stale value; the result is kept only if the registers it came from are known.
    const std::uint32_t n = value(rn);
    std::optional<std::uint32_t> result;
    switch (op) {
      case 0: result = n & operand; break;
      case 1: result = n ^ operand; break;
      case 2: result = n - operand; break;
      case 3: result = operand - n; break;
      case 4: result = n + operand; break;
      case 12: result = n | operand; break;
      case 13: result = operand; break;
      case 14: result = n & ~operand; break;
      case 15: result = ~operand; break;
      default: break;  // ADC, SBC, RSC read the carry
    }
    const bool uses_rn = op != 13 && op != 15;
    if (result && operand_known && (!uses_rn || is_known(rn))) {
      regs[rd] = *result;
      known[rd] = true;
    } else {
      known[rd] = false;
    }
    return;
  }
  const std::uint16_t written = written_registers(insn);
  const auto access = always ? data_access(insn, regs, 0) : std::nullopt;
  // Load and store multiples fail the bit test and doublewords the length test; they only lose
  // what they write.
  const bool single = access && (bits(insn, 27, 26) == 1 || bits(insn, 27, 25) == 0) && access->length <= 4;
  if (!single || !is_known(rn) || (bit(insn, 25) && bits(insn, 27, 26) == 1 && !is_known(rm))) {
    forget(written);
    return;
  }
  // A single load or store with a known address: its writeback and loaded value.
  const bool up = bit(insn, 23), pre = bit(insn, 24);
  // A swap has bit 24 set and bit 21 clear, so it skips the writeback.
  if (!pre || bit(insn, 21)) {
    // When pre-indexed, the access address already includes the offset and is the new base.
    std::uint32_t updated = access->begin;
    if (!pre) {  // post-indexed: the base moves by the offset after the access
      const std::uint32_t moved =
          bits(insn, 27, 26) == 1 ? (bit(insn, 25) ? shifted_offset(insn, regs, 0) : bits(insn, 11, 0))
                                  : (bit(insn, 22) ? bits(insn, 11, 8) << 4 | bits(insn, 3, 0) : value(rm));
      // With r1 = 0x2000, a load from [r1], #4 reads at 0x2000 and leaves r1 = 0x2004.
      updated = up ? access->begin + moved : access->begin - moved;
    }
    if (rn != 15) {
      regs[rn] = updated;
      known[rn] = true;
    }
  }
  // This comes after the writeback, so where rd is also the base, the loaded value stands.
  if (access->reads && rd != 15) {
    const auto loaded = read(context, access->begin, access->length);
    if (!loaded) {
      // The writeback above is kept even when the memory can't be read.
      known[rd] = false;
      return;
    }
    std::uint32_t v = *loaded;
    // Signed loads widen from the top bit read: byte 0x80 becomes 0xffffff80.
    if (bits(insn, 27, 26) == 0 && bits(insn, 6, 5) == 2) v = static_cast<std::uint32_t>(static_cast<std::int8_t>(v));
    if (bits(insn, 27, 26) == 0 && bits(insn, 6, 5) == 3) v = static_cast<std::uint32_t>(static_cast<std::int16_t>(v));
    regs[rd] = v;
    known[rd] = true;
  }
}

}  // namespace simboard
