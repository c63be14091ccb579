// Signed 32-bit division by shift and subtract, for processors without a divide
// or count-leading-zeros instruction.
#pragma once

#include <stdint.h>

namespace runtime {

// One step of the division: takes part from rest where it fits, setting bit in
// quot. Written as a subtraction that reports its borrow, so that the shifted
// divisor is an operand of the subtraction alone.
[[gnu::always_inline]] inline void subtractStep(uint32_t& rest, uint32_t& quot, uint32_t part, uint32_t bit) {
  uint32_t difference;
  if (!__builtin_sub_overflow(rest, part, &difference)) {
    rest = difference;
    quot |= bit;
  }
}

// n / d for n >= d >= 1. The divisor is first aligned under the dividend, four
// bits at a time and then one (d <= n >> k is d << k <= n without overflow); then
// four quotient bits are settled per round. In the last round the steps below the
// quotient's bit 0 subtract a truncated divisor: they add no quotient bit but
// leave no true remainder, so callers form the remainder from the quotient.
inline uint32_t udiv32(uint32_t n, uint32_t d) {
  uint32_t bit = 1;
  const uint32_t sixteenth = n >> 4;
  while (d <= sixteenth) {
    d <<= 4;
    bit <<= 4;
  }
  const uint32_t half = n >> 1;
  while (d <= half) {
    d <<= 1;
    bit <<= 1;
  }
  uint32_t quot = 0;
  do {
    subtractStep(n, quot, d, bit);
    subtractStep(n, quot, d >> 1, bit >> 1);
    subtractStep(n, quot, d >> 2, bit >> 2);
    subtractStep(n, quot, d >> 3, bit >> 3);
    d >>= 4;
    bit >>= 4;
  } while (bit != 0);
  return quot;
}

// The quotient of a zero divisor: saturated by the dividend's sign.
inline uint32_t idivByZero32(int32_t n) { return n > 0 ? 0x7fffffffu : n < 0 ? 0x80000000u : 0u; }

// Signed division rounding toward zero, d not 0. A divisor of +-1 needs no
// division: the quotient is n * d (INT_MIN / -1 wraps to INT_MIN); neither does a
// dividend smaller than the divisor.
[[gnu::always_inline]] inline uint32_t idiv32(int32_t n, int32_t d) {
  if (static_cast<uint32_t>(d) + 1 <= 2) {
    return static_cast<uint32_t>(n) * static_cast<uint32_t>(d);
  }
  const uint32_t absN = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  const uint32_t absD = d < 0 ? 0u - static_cast<uint32_t>(d) : static_cast<uint32_t>(d);
  if (absN < absD) {
    return 0;
  }
  const uint32_t absQuot = udiv32(absN, absD);
  return (n ^ d) < 0 ? 0u - absQuot : absQuot;
}

}  // namespace runtime
