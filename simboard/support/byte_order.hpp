// The target's byte order.
#pragma once

#include <cstdint>
#include <span>

namespace simboard {

// The board's images are big-endian; a program for another ARM target (the
// run-time benchmark's libgcc) may be little-endian.
enum class ByteOrder { Big, Little };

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

inline std::uint64_t load(std::span<const std::uint8_t> bytes, ByteOrder order) {
  if (order == ByteOrder::Big) return load_be(bytes);
  std::uint64_t value = 0;
  for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) value = (value << 8) | *it;
  return value;
}

inline void store(std::span<std::uint8_t> bytes, std::uint64_t value, ByteOrder order) {
  if (order == ByteOrder::Big) return store_be(bytes, value);
  for (std::uint8_t& b : bytes) {
    b = static_cast<std::uint8_t>(value);
    value >>= 8;
  }
}

}  // namespace simboard
