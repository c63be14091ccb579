// Which data bytes an ARM-state instruction reads or writes, decoded from the
// instruction and the registers it starts with. The core uses it where Unicorn
// 2.0.1 does not say which instruction of a translation block made an access.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace simboard {

// The most bytes one instruction reads or writes: a load or store multiple of all
// sixteen registers.
inline constexpr std::uint32_t kLongestAccess = 64;

struct DataAccess {
  std::uint32_t begin;   // lowest address
  std::uint32_t length;  // bytes, all of them for a load or store multiple
  bool reads;
  bool writes;
  std::uint32_t alignment = 1;  // each transfer's size: 1, 2 or 4 (a multiple's words)
  bool multiple = false;        // a load or store multiple
  bool covers(std::uint32_t address) const { return address - begin < length; }
  // An ARMv4T with alignment checking aborts such an access before it is made.
  bool misaligned() const { return (begin & (alignment - 1)) != 0; }
};

// regs: r0..r15 with r15 the instruction's own address; nullopt for an instruction
// that accesses no data (or whose condition fails under cpsr's flags).
std::optional<DataAccess> data_access(std::uint32_t insn, std::span<const std::uint32_t, 16> regs, std::uint32_t cpsr);
// A transfer wider than a byte (a word or halfword, single or multiple, or a word
// swap), as far as its encoding tells, before any register is read: what the
// core's check for misaligned accesses looks at in every instruction of a block.
struct WideTransfer {
  bool load;              // a load or a swap; else a store
  std::uint32_t size;     // bytes each transfer moves: 4 or 2
  std::uint32_t base;     // rn
  std::uint32_t offset;   // added to rn for the address, unless a register adds to it
  bool register_offset;   // rm adds to rn (shifted, maybe through the carry): decode it whole
};
inline std::optional<WideTransfer> wide_transfer(std::uint32_t insn) {
  const auto field = [insn](int high, int low) { return (insn >> low) & ((2u << (high - low)) - 1); };
  const bool load = field(20, 20), pre = field(24, 24), up = field(23, 23);
  const std::uint32_t base = field(19, 16);
  if (field(27, 26) == 1) {  // LDR, STR; not LDRB, STRB, media
    if (field(22, 22) || (field(25, 25) && field(4, 4))) return std::nullopt;
    const std::uint32_t imm = pre && !field(25, 25) ? field(11, 0) : 0;
    return WideTransfer{load, 4, base, up ? imm : 0u - imm, pre && field(25, 25)};
  }
  if (field(27, 25) == 4) return WideTransfer{load, 4, base, 0, false};  // LDM, STM: each word aligned as the base
  if (field(27, 25) != 0 || !field(7, 7) || !field(4, 4)) return std::nullopt;
  if (field(6, 5) == 0) {  // SWP (not SWPB), which also reads
    if (field(27, 20) != 0x10 || field(11, 4) != 9) return std::nullopt;
    return WideTransfer{true, 4, base, 0, false};
  }
  if (field(6, 5) != 1 && !(load && field(6, 5) == 3)) return std::nullopt;  // LDRH, STRH, LDRSH
  const std::uint32_t imm = pre && field(22, 22) ? field(11, 8) << 4 | field(3, 0) : 0;
  return WideTransfer{load, 2, base, up ? imm : 0u - imm, pre && !field(22, 22)};
}

// Registers r0..r14 as far as they are known while an instruction sequence is
// followed without running it: known[i] says whether regs[i] holds r<i>'s value.
struct TrackedRegisters {
  std::array<std::uint32_t, 16> regs;
  std::array<bool, 16> known;
};
// Follows one instruction at address pc: the registers it writes get their new
// value where it follows from known ones (moves, arithmetic, loads from memory as
// it is now through read32) and become unknown otherwise.
using ReadWord = std::optional<std::uint32_t> (*)(const void* context, std::uint32_t address, std::uint32_t size);
void follow(std::uint32_t insn, std::uint32_t pc, TrackedRegisters& state, ReadWord read, const void* context);
// The registers an instruction may write (bit n: rn), branches' pc aside.
std::uint16_t written_registers(std::uint32_t insn);

}  // namespace simboard
