// The sum of the magnitudes of A and B with A's sign: addition of operands of equal
// sign, subtraction of operands of opposite sign.
#pragma once

#include <stdint.h>

#include "f64.hpp"
#include "f64_round_pack.hpp"

namespace runtime {

// An operand this many binades below the other is under half its last place: the
// rounded result is the larger operand.
constexpr int32_t kAbsorbedExpDiffF64 = 55;

[[gnu::always_inline]] inline uint64_t addMagsF64(uint64_t uiA, uint64_t uiB) {
  const bool signZ = signF64UI(uiA);
  const int32_t expA = expF64UI(uiA);
  uint64_t sigA = fracF64UI(uiA);
  const int32_t expB = expF64UI(uiB);
  uint64_t sigB = fracF64UI(uiB);
  const int32_t expDiff = expA - expB;

  int32_t expZ;
  uint64_t sigZ;
  if (expDiff == 0) {
    if (expA == 0x7FF) {
      return (sigA | sigB) != 0 ? propagateNaNF64UI(uiA, uiB) : uiA;
    }
    if (expA == 0) {
      return uiA + sigB;
    }
    expZ = expA;
    sigZ = (0x0020000000000000 + sigA + sigB) << 9;
  } else {
    if (expDiff < 0) {
      if (expB == 0x7FF) {
        return sigB != 0 ? propagateNaNF64UI(uiA, uiB) : packToF64UI(signZ, 0x7FF, 0);
      }
      if (expDiff <= -kAbsorbedExpDiffF64) {
        return packToF64UI(signZ, expB, sigB);
      }
      expZ = expB;
      sigA = expA != 0 ? sigA + 0x0010000000000000 : sigA << 1;
      sigA = shiftRightJam64(sigA << 9, static_cast<uint32_t>(-expDiff));
      sigB <<= 9;
    } else {
      if (expA == 0x7FF) {
        return sigA != 0 ? propagateNaNF64UI(uiA, uiB) : uiA;
      }
      if (expDiff >= kAbsorbedExpDiffF64) {
        return uiA;
      }
      expZ = expA;
      sigB = expB != 0 ? sigB + 0x0010000000000000 : sigB << 1;
      sigB = shiftRightJam64(sigB << 9, static_cast<uint32_t>(expDiff));
      sigA <<= 9;
    }
    sigZ = 0x2000000000000000 + sigA + sigB;
    if (sigZ < 0x4000000000000000) {
      --expZ;
      sigZ <<= 1;
    }
  }

  return roundPackToF64(signZ, expZ, sigZ);
}

}  // namespace runtime
