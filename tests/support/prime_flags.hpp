// The flags the prime sieve leaves after every call, and their reading from RAM.
#pragma once

#include <array>
#include <cstdint>

#include "showcase_board.hpp"

namespace showcase_test {

using PrimeFlags = std::array<std::uint8_t, 19>;

// Entry i stands for 2i + 3; the cleared entries are 9, 15, 21, 25, 27, 33, 35, 39
// (39 = 3 * 13 at the last index, struck by both).
inline constexpr PrimeFlags kPrimeFlags = {1, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};

inline PrimeFlags read_flags(const simboard::Board& b) {
  PrimeFlags flags{};
  for (std::uint32_t i = 0; i < flags.size(); ++i) flags[i] = u8(b, "flags", i);
  return flags;
}

}  // namespace showcase_test
