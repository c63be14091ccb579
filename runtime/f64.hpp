// IEEE 754 binary64 on its bit pattern: field access, packing, classification.
#pragma once

#include <stdint.h>

#include "bits.hpp"

namespace runtime {

constexpr uint64_t kDefaultNaNF64 = 0x7FF8000000000000;
constexpr uint64_t kQuietBitF64 = 0x0008000000000000;

inline bool signF64UI(uint64_t a) { return (a >> 63) != 0; }
inline int32_t expF64UI(uint64_t a) { return static_cast<int32_t>(a >> 52) & 0x7FF; }
inline uint64_t fracF64UI(uint64_t a) { return a & 0x000FFFFFFFFFFFFF; }

// Adds rather than ORs, so a significand that rounded up to 2^53 carries into the
// exponent.
inline uint64_t packToF64UI(bool sign, int32_t exp, uint64_t sig) {
  const uint32_t high = static_cast<uint32_t>(sign) << 31 | static_cast<uint32_t>(exp) << 20;
  return (static_cast<uint64_t>(high) << 32) + sig;
}

// The exponent test alone settles the common case, a number.
inline bool isNaNF64UI(uint64_t a) {
  const auto high = static_cast<uint32_t>(a >> 32);
  return (high << 1) >= 0xFFE00000u && ((high << 12) | static_cast<uint32_t>(a)) != 0;
}

inline bool isSigNaNF64UI(uint64_t a) {
  return (a & 0x7FF8000000000000) == 0x7FF0000000000000 && (a & 0x0007FFFFFFFFFFFF) != 0;
}

struct ExpSigF64 {
  int32_t exp;
  uint64_t sig;
};

// A subnormal's non-zero fraction shifted up to the implicit bit's place (bit 52),
// with the exponent that keeps its value.
inline ExpSigF64 normSubnormalF64Sig(uint64_t sig) {
  const int shiftDist = countLeadingZeros64(sig) - 11;
  return {1 - shiftDist, sig << shiftDist};
}

// The quiet NaN result for operands of which at least one is a NaN: a signalling
// NaN first, then the first NaN operand, quieted, payload kept.
[[gnu::always_inline]] inline uint64_t propagateNaNF64UI(uint64_t uiA, uint64_t uiB) {
  if (isSigNaNF64UI(uiA) || (isNaNF64UI(uiA) && !isSigNaNF64UI(uiB))) {
    return uiA | kQuietBitF64;
  }
  return uiB | kQuietBitF64;
}

}  // namespace runtime
