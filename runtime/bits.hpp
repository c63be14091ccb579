// Integer helpers of the floating-point routines, written for ARMv4T: no
// count-leading-zeros instruction, but a 32 x 32 -> 64 multiply.
#pragma once

#include <stdint.h>

namespace runtime {

// Leading zero bits of a non-zero word, in five halving steps.
inline int countLeadingZeros32(uint32_t a) {
  int count = 0;
  if (a < 0x00010000u) {
    count += 16;
    a <<= 16;
  }
  if (a < 0x01000000u) {
    count += 8;
    a <<= 8;
  }
  if (a < 0x10000000u) {
    count += 4;
    a <<= 4;
  }
  if (a < 0x40000000u) {
    count += 2;
    a <<= 2;
  }
  if (a < 0x80000000u) {
    count += 1;
  }
  return count;
}

// Leading zero bits of a non-zero doubleword.
inline int countLeadingZeros64(uint64_t a) {
  const auto high = static_cast<uint32_t>(a >> 32);
  return high != 0 ? countLeadingZeros32(high) : 32 + countLeadingZeros32(static_cast<uint32_t>(a));
}

// a >> dist with every bit shifted out ORed into bit 0 ("jamming"), so that
// rounding still sees whether the discarded part was zero. dist is at least 1.
inline uint32_t shiftRightJam32(uint32_t a, uint32_t dist) {
  if (dist >= 32) {
    return a != 0;
  }
  return a >> dist | ((a << (32 - dist)) != 0);
}

// The same on word halves, which is shorter on a 32-bit core than doubleword shifts.
inline uint64_t shiftRightJam64(uint64_t a, uint32_t dist) {
  auto high = static_cast<uint32_t>(a >> 32);
  auto low = static_cast<uint32_t>(a);
  uint32_t lost;
  if (dist < 32) {
    lost = low << (32 - dist);
    low = low >> dist | high << (32 - dist);
    high >>= dist;
  } else if (dist < 64) {
    lost = low | high << (63 - dist) << 1;
    low = high >> (dist - 32);
    high = 0;
  } else {
    lost = low | high;
    low = 0;
    high = 0;
  }
  return static_cast<uint64_t>(high) << 32 | low | (lost != 0);
}

// The high 64 bits of the 128-bit product a * b, with bit 0 set when the low 64
// bits are not all zero. Four 32 x 32 -> 64 multiplies; no partial sum overflows.
inline uint64_t mulHigh64Jam(uint64_t a, uint64_t b) {
  const auto aHigh = static_cast<uint32_t>(a >> 32);
  const auto aLow = static_cast<uint32_t>(a);
  const auto bHigh = static_cast<uint32_t>(b >> 32);
  const auto bLow = static_cast<uint32_t>(b);
  const uint64_t low = static_cast<uint64_t>(aLow) * bLow;
  const uint64_t midA = static_cast<uint64_t>(aLow) * bHigh + (low >> 32);
  const uint64_t midB = static_cast<uint64_t>(aHigh) * bLow + static_cast<uint32_t>(midA);
  const uint64_t high = static_cast<uint64_t>(aHigh) * bHigh + (midA >> 32) + (midB >> 32);
  return high | ((static_cast<uint32_t>(low) | static_cast<uint32_t>(midB)) != 0);
}

}  // namespace runtime
