// Which data bytes an ARM-state instruction reads or writes, decoded from the
// instruction and the registers it starts with. The core uses it where Unicorn
// 2.0.1 does not say which instruction of a translation block made an access.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace simboard {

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

}  // namespace simboard
