// The target's byte order.
#pragma once

#include <cstdint>
#include <span>

namespace simboard {

// Big-endian reads and writes of unaligned host bytes: the one place where the
// target's byte order is turned into host values and back, for the board, the
// GDB server, the tools and the tests.
inline std::uint64_t load_be(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (std::uint8_t b : bytes) value = (value << 8) | b;
  return value;
}

inline void store_be(std::span<std::uint8_t> bytes, std::uint64_t value) {
  for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
    *it = static_cast<std::uint8_t>(value);
    value >>= 8;
  }
}

}  // namespace simboard
