#include "registers.hpp"

#include <array>

#include "debug_target.hpp"
#include "hex.hpp"

namespace simboard::gdb {

namespace {

// The target is big-endian: the most significant byte comes first.
std::array<std::uint8_t, 4> to_target_order(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
          static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

std::uint32_t from_target_order(std::span<const std::uint8_t, 4> bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 |
         std::uint32_t{bytes[3]};
}

}  // namespace

std::optional<int> board_register(std::uint32_t gdb_number) {
  if (gdb_number <= kGdbPcNumber) return static_cast<int>(gdb_number);
  if (gdb_number == kGdbCpsrNumber) return kCpsrIndex;
  return std::nullopt;
}

std::uint32_t gdb_register(int board_index) {
  return board_index == kCpsrIndex ? kGdbCpsrNumber : static_cast<std::uint32_t>(board_index);
}

std::string encode_register(std::uint32_t value) { return encode_hex(to_target_order(value)); }

std::optional<std::uint32_t> decode_register(std::string_view hex) {
  if (hex.size() != kRegisterHexSize) return std::nullopt;
  auto bytes = decode_hex(hex);
  if (!bytes) return std::nullopt;
  return from_target_order(std::span<const std::uint8_t, 4>(bytes->data(), 4));
}

}  // namespace simboard::gdb
