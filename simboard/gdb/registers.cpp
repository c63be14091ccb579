/*
 * Translates GDB's register numbers and names into board indexes by searching kRegisters, and
 * register values to and from packet hex.
 */
#include "registers.hpp"

#include <array>

#include "byte_order.hpp"
#include "hex.hpp"

namespace simboard::gdb {

// Index and number differ for cpsr: 25 gives index 16, while 16 gives none.
std::optional<int> board_register(std::uint64_t gdb_number) {
  for (int index = 0; index < kRegisterCount; ++index)
    if (kRegisters[static_cast<std::size_t>(index)].gdb_number == gdb_number) return index;
  return std::nullopt;
}

std::optional<int> register_named(std::string_view name) {
  for (int index = 0; index < kRegisterCount; ++index)
    if (kRegisters[static_cast<std::size_t>(index)].name == name) return index;
  // The table lists these three only as sp, lr and pc, so their numbered names are matched here.
  if (name == "r13") return kSpIndex;
  if (name == "r14") return kLrIndex;
  if (name == "r15") return kPcIndex;
  return std::nullopt;
}

std::string encode_register(std::uint32_t value) {
  std::array<std::uint8_t, 4> bytes{};
  store_be(bytes, value);
  return encode_hex(bytes);
}

std::optional<std::uint32_t> decode_register(std::string_view hex) {
  // Checked first, so that exactly four bytes are decoded and the value fits 32 bits.
  if (hex.size() != kRegisterHexSize) return std::nullopt;
  auto bytes = decode_hex(hex);
  if (!bytes) return std::nullopt;
  return static_cast<std::uint32_t>(load_be(*bytes));
}

}  // namespace simboard::gdb
