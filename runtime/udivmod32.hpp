// Unsigned 32-bit division by shift and subtract, for processors without a divide
// or count-leading-zeros instruction.
#pragma once

#include <stdint.h>

namespace runtime {

struct DivMod32 {
  uint32_t quot;
  uint32_t rem;
};

// d must not be 0. The divisor is first aligned under the dividend, four bits at a
// time and then one, so the subtract loop runs once per quotient bit.
inline DivMod32 udivmod32(uint32_t n, uint32_t d) {
  uint32_t quot = 0;
  if (n >= d) {
    uint32_t bit = 1;
    while (d < 0x10000000u && (d << 4) <= n) {
      d <<= 4;
      bit <<= 4;
    }
    while (d < 0x80000000u && (d << 1) <= n) {
      d <<= 1;
      bit <<= 1;
    }
    do {
      if (n >= d) {
        n -= d;
        quot |= bit;
      }
      d >>= 1;
      bit >>= 1;
    } while (bit != 0);
  }
  return {quot, n};
}

// Signed division rounding toward zero; the remainder takes the dividend's sign.
// A zero divisor saturates the quotient by the dividend's sign, remainder 0.
inline DivMod32 idivmod32(int32_t n, int32_t d) {
  if (d == 0) {
    return {n > 0 ? 0x7fffffffu : n < 0 ? 0x80000000u : 0u, 0};
  }
  const uint32_t absN = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  const uint32_t absD = d < 0 ? 0u - static_cast<uint32_t>(d) : static_cast<uint32_t>(d);
  const DivMod32 u = udivmod32(absN, absD);
  return {(n ^ d) < 0 ? 0u - u.quot : u.quot, n < 0 ? 0u - u.rem : u.rem};
}

}  // namespace runtime
