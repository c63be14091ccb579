/*
 * Rounds a significand to nearest-even and packs it, with an entry that normalises first and skips
 * rounding when it is exact.
 */
#include "f64.hpp"

namespace runtime {

std::uint64_t roundPackToF64(bool sign, std::int32_t exp, std::uint64_t sig) {
  if (static_cast<std::uint32_t>(exp) >= 0x7FE) {
    if (exp > 0) {
      return packToF64UI(sign, 0x7FF, 0);
    }
    sig = shiftRightJam64(sig, static_cast<std::uint32_t>(-exp));
    exp = 0;
  }
  const auto roundBits = static_cast<std::uint32_t>(sig) & 0x3FF;
  sig = (sig + 0x200) >> 10;
  // Only a tie leaves exactly 0x200: sig 0x600 gives 2 and stays, sig 0x200 gives 1 and is cleared
  // to 0.
  if (roundBits == 0x200) {
    sig &= ~static_cast<std::uint64_t>(1);
  }
  return packToF64UI(sign, exp, sig);
}

std::uint64_t normRoundPackToF64(bool sign, std::int32_t exp, std::uint64_t sig) {
  const int shiftDist = countLeadingZeros64(sig) - 1;
  exp -= shiftDist;
  if (shiftDist >= 10 && static_cast<std::uint32_t>(exp) < 0x7FD) {
    return packToF64UI(sign, exp, sig << (shiftDist - 10));
  }
  return roundPackToF64(sign, exp, sig << shiftDist);
}

}  // namespace runtime
