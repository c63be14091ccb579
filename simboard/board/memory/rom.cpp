/*
 * Fills the ROM with zeros except for one big-endian ARM instruction word at each routine's offset
 * from kRomBase.
 */
#include "rom.hpp"

#include <span>

#include "byte_order.hpp"

namespace simboard {

namespace {
constexpr std::uint32_t kBxLr = 0xe12fff1e;
constexpr std::uint32_t kBranchToSelf = 0xeafffffe;
}  // namespace

std::array<std::uint8_t, kRomSize> rom_contents() {
  std::array<std::uint8_t, kRomSize> rom{};
  for (RomRoutine r : kRomRoutines) {
    const std::uint32_t word = r == RomRoutine::ReturnTrap ? kBranchToSelf : kBxLr;
    // ReturnTrap, with enum value 3, lands at offset 0x30.
    store_be(std::span(rom).subspan(rom_address(r) - kRomBase, 4), word);
  }
  return rom;
}

}  // namespace simboard
