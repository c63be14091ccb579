/*
 * Converts byte spans to integers and back, most significant byte first: 0x12 0x34 loads as
 * 0x1234.
 */
#include "byte_order.hpp"

namespace simboard {

std::uint64_t load_be(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (std::uint8_t b : bytes) value = (value << 8) | b;
  return value;
}

void store_be(std::span<std::uint8_t> bytes, std::uint64_t value) {
  // Fills from the last byte; high bytes that don't fit are dropped.
  for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
    *it = static_cast<std::uint8_t>(value);
    value >>= 8;
  }
}

}  // namespace simboard
