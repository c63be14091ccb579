// The flags the prime sieve leaves after every call, and their reading from RAM.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "loop_model.hpp"
#include "showcase_board.hpp"

namespace showcase_test {

using PrimeFlags = std::remove_const_t<decltype(LoopModel::kPrimeFlags)>;
inline constexpr PrimeFlags kPrimeFlags = LoopModel::kPrimeFlags;

inline PrimeFlags read_flags(const simboard::Board& b) {
  PrimeFlags flags{};
  for (std::uint32_t i = 0; i < flags.size(); ++i) flags[i] = u8(b, "flags", i);
  return flags;
}

}  // namespace showcase_test
