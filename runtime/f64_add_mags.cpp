/*
 * Adds two binary64 magnitudes on their bit patterns and gives the sum A's sign. NaN and infinity
 * operands and sums of two subnormals return early. Otherwise both significands are aligned to the
 * larger exponent, summed, and handed to roundPackToF64 with the leading 1 at bit 62.
 */
#include "f64.hpp"

namespace runtime {

std::uint64_t addMagsF64(std::uint64_t uiA, std::uint64_t uiB) {
  const bool signZ = signF64UI(uiA);
  const std::int32_t expA = expF64UI(uiA);
  std::uint64_t sigA = fracF64UI(uiA);
  const std::int32_t expB = expF64UI(uiB);
  std::uint64_t sigB = fracF64UI(uiB);
  const std::int32_t expDiff = expA - expB;

  std::int32_t expZ;
  std::uint64_t sigZ;
  if (expDiff == 0) {
    if (expA == 0x7FF) {
      return (sigA | sigB) != 0 ? propagateNaNF64UI(uiA, uiB) : uiA;
    }
    if (expA == 0) {
      // With both exponents 0 the fractions add exactly, and a carry out of bit 51 lands in the
      // exponent field as the smallest normal.
      return uiA + sigB;
    }
    expZ = expA;
    sigZ = (0x0020000000000000 + sigA + sigB) << 9;
  } else {
    sigA <<= 9;
    sigB <<= 9;
    if (expDiff < 0) {
      if (expB == 0x7FF) {
        return sigB != 0 ? propagateNaNF64UI(uiA, uiB) : packToF64UI(signZ, 0x7FF, 0);
      }
      expZ = expB;
      sigA = shiftRightJam64(expA != 0 ? sigA + 0x2000000000000000 : sigA << 1, static_cast<std::uint32_t>(-expDiff));
    } else {
      if (expA == 0x7FF) {
        return sigA != 0 ? propagateNaNF64UI(uiA, uiB) : uiA;
      }
      expZ = expA;
      sigB = shiftRightJam64(expB != 0 ? sigB + 0x2000000000000000 : sigB << 1, static_cast<std::uint32_t>(expDiff));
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
