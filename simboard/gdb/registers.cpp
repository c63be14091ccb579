#include "registers.hpp"

#include <array>

#include "byte_order.hpp"
#include "debug_target.hpp"
#include "hex.hpp"

namespace simboard::gdb {

std::optional<int> board_register(std::uint32_t gdb_number) {
  if (gdb_number <= kGdbPcNumber) return static_cast<int>(gdb_number);
  if (gdb_number == kGdbCpsrNumber) return kCpsrIndex;
  return std::nullopt;
}

std::string encode_register(std::uint32_t value) {
  std::array<std::uint8_t, 4> bytes{};
  store_be(bytes, value);
  return encode_hex(bytes);
}

std::optional<std::uint32_t> decode_register(std::string_view hex) {
  if (hex.size() != kRegisterHexSize) return std::nullopt;
  auto bytes = decode_hex(hex);
  if (!bytes) return std::nullopt;
  return static_cast<std::uint32_t>(load_be(*bytes));
}

}  // namespace simboard::gdb
