// The difference of the magnitudes of A and B, |A| - |B|, with A's sign (the other
// sign when |B| is the larger): subtraction of operands of equal sign, addition of
// operands of opposite sign.
#pragma once

#include <stdint.h>

#include "f64.hpp"
#include "f64_add_mags.hpp"
#include "f64_round_pack.hpp"

namespace runtime {

[[gnu::always_inline]] inline uint64_t subMagsF64(uint64_t uiA, uint64_t uiB) {
  bool signZ = signF64UI(uiA);
  int32_t expA = expF64UI(uiA);
  uint64_t sigA = fracF64UI(uiA);
  const int32_t expB = expF64UI(uiB);
  uint64_t sigB = fracF64UI(uiB);
  const int32_t expDiff = expA - expB;

  if (expDiff == 0) {
    if (expA == 0x7FF) {
      return (sigA | sigB) != 0 ? propagateNaNF64UI(uiA, uiB) : kDefaultNaNF64;
    }
    // Equal operands give +0 whatever their sign, as rounding to nearest requires.
    if (sigA == sigB) {
      return packToF64UI(false, 0, 0);
    }
    if (sigA < sigB) {
      signZ = !signZ;
      sigA = sigB - sigA;
    } else {
      sigA -= sigB;
    }
    if (expA != 0) {
      --expA;
    }
    int shiftDist = countLeadingZeros64(sigA) - 11;
    int32_t expZ = expA - shiftDist;
    // For expA 3, decremented to 2, and a difference of 1, shiftDist is 52 and expZ -50. The shift
    // is then cut to 2 and the result is the subnormal with fraction 4.
    if (expZ < 0) {
      shiftDist = expA;
      expZ = 0;
    }
    return packToF64UI(signZ, expZ, sigA << shiftDist);
  }

  int32_t expZ;
  uint64_t sigZ;
  if (expDiff < 0) {
    signZ = !signZ;
    if (expB == 0x7FF) {
      return sigB != 0 ? propagateNaNF64UI(uiA, uiB) : packToF64UI(signZ, 0x7FF, 0);
    }
    // From 55 binades the smaller operand is under a quarter of the larger's last place. Even
    // below a power of two, where the spacing halves, the difference rounds back to the larger.
    if (expDiff <= -kAbsorbedExpDiffF64) {
      return packToF64UI(signZ, expB, sigB);
    }
    expZ = expB;
    // Exponent field 0 has the scale of exponent 1, so a subnormal's fraction is doubled to match
    // the shift by expDiff.
    sigA = expA != 0 ? sigA + 0x0010000000000000 : sigA << 1;
    sigA = shiftRightJam64(sigA << 10, static_cast<uint32_t>(-expDiff));
    sigZ = ((sigB | 0x0010000000000000) << 10) - sigA;
  } else {
    if (expA == 0x7FF) {
      return sigA != 0 ? propagateNaNF64UI(uiA, uiB) : uiA;
    }
    if (expDiff >= kAbsorbedExpDiffF64) {
      return uiA;
    }
    expZ = expA;
    sigB = expB != 0 ? sigB + 0x0010000000000000 : sigB << 1;
    sigB = shiftRightJam64(sigB << 10, static_cast<uint32_t>(expDiff));
    sigZ = ((sigA | 0x0010000000000000) << 10) - sigB;
  }

  return normRoundPackToF64(signZ, expZ - 1, sigZ);
}

}  // namespace runtime
