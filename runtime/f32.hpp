// IEEE 754 binary32 on its bit pattern: field access, packing, classification.
#pragma once

#include <stdint.h>

#include "bits.hpp"

namespace runtime {

constexpr uint32_t kDefaultNaNF32 = 0x7FC00000;
constexpr uint32_t kQuietBitF32 = 0x00400000;

inline bool signF32UI(uint32_t a) { return (a >> 31) != 0; }
inline int32_t expF32UI(uint32_t a) { return static_cast<int32_t>(a >> 23) & 0xFF; }
inline uint32_t fracF32UI(uint32_t a) { return a & 0x007FFFFF; }

// Adds rather than ORs, so a significand that rounded up to 2^24 carries into the
// exponent.
inline uint32_t packToF32UI(bool sign, int32_t exp, uint32_t sig) {
  return (static_cast<uint32_t>(sign) << 31 | static_cast<uint32_t>(exp) << 23) + sig;
}

inline bool isNaNF32UI(uint32_t a) { return (a & 0x7FFFFFFF) > 0x7F800000; }
inline bool isSigNaNF32UI(uint32_t a) { return (a & 0x7FC00000) == 0x7F800000 && (a & 0x003FFFFF) != 0; }

struct ExpSigF32 {
  int32_t exp;
  uint32_t sig;
};

// A subnormal's non-zero fraction shifted up to the implicit bit's place (bit 23),
// with the exponent that keeps its value.
inline ExpSigF32 normSubnormalF32Sig(uint32_t sig) {
  const int shiftDist = countLeadingZeros32(sig) - 8;
  return {1 - shiftDist, sig << shiftDist};
}

// The quiet NaN result for operands of which at least one is a NaN: a signalling
// NaN first, then the first NaN operand, quieted, payload kept.
[[gnu::always_inline]] inline uint32_t propagateNaNF32UI(uint32_t uiA, uint32_t uiB) {
  if (isSigNaNF32UI(uiA) || (isNaNF32UI(uiA) && !isSigNaNF32UI(uiB))) {
    return uiA | kQuietBitF32;
  }
  return uiB | kQuietBitF32;
}

}  // namespace runtime
