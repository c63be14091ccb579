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
  bool covers(std::uint32_t address) const { return address - begin < length; }
};

// regs: r0..r15 with r15 the instruction's own address; nullopt for an instruction
// that accesses no data (or whose condition fails under cpsr's flags).
std::optional<DataAccess> data_access(std::uint32_t insn, std::span<const std::uint32_t, 16> regs, std::uint32_t cpsr);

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
