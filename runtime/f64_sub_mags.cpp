/*
 * Subtracts binary64 magnitudes, flipping A's sign when B's magnitude is the larger. Equal
 * exponents give an exact difference that is packed without rounding. Unequal ones are aligned
 * with sticky bits and go through normRoundPackToF64, because the subtraction can clear leading
 * bits.
 */
#include "f64.hpp"

namespace runtime {

std::uint64_t subMagsF64(std::uint64_t uiA, std::uint64_t uiB) {
  bool signZ = signF64UI(uiA);
  std::int32_t expA = expF64UI(uiA);
  std::uint64_t sigA = fracF64UI(uiA);
  const std::int32_t expB = expF64UI(uiB);
  std::uint64_t sigB = fracF64UI(uiB);
  const std::int32_t expDiff = expA - expB;

  if (expDiff == 0) {
    if (expA == 0x7FF) {
      return (sigA | sigB) != 0 ? propagateNaNF64UI(uiA, uiB) : kDefaultNaNF64;
    }
    if (sigA == sigB) {
      return packToF64UI(false, 0, 0);
    }
    if (sigA < sigB) {
      signZ = !signZ;
      sigA = sigB - sigA;
    } else {
      sigA -= sigB;
    }
    // The implicit bit at bit 52 adds 1 to the exponent during packing, so a normal exponent goes
    // in one lower.
    if (expA != 0) {
      --expA;
    }
    int shiftDist = countLeadingZeros64(sigA) - 11;
    std::int32_t expZ = expA - shiftDist;
    // Too little exponent is left to normalise: shifting by expA alone yields the subnormal.
    if (expZ < 0) {
      shiftDist = expA;
      expZ = 0;
    }
    return packToF64UI(signZ, expZ, sigA << shiftDist);
  }

  std::int32_t expZ;
  std::uint64_t sigZ;
  sigA <<= 10;
  sigB <<= 10;
  if (expDiff < 0) {
    signZ = !signZ;
    if (expB == 0x7FF) {
      return sigB != 0 ? propagateNaNF64UI(uiA, uiB) : packToF64UI(signZ, 0x7FF, 0);
    }
    expZ = expB;
    sigA = shiftRightJam64(expA != 0 ? sigA + 0x4000000000000000 : sigA << 1, static_cast<std::uint32_t>(-expDiff));
    sigZ = (sigB | 0x4000000000000000) - sigA;
  } else {
    if (expA == 0x7FF) {
      return sigA != 0 ? propagateNaNF64UI(uiA, uiB) : uiA;
    }
    expZ = expA;
    sigB = shiftRightJam64(expB != 0 ? sigB + 0x4000000000000000 : sigB << 1, static_cast<std::uint32_t>(expDiff));
    sigZ = (sigA | 0x4000000000000000) - sigB;
  }

  return normRoundPackToF64(signZ, expZ - 1, sigZ);
}

}  // namespace runtime
