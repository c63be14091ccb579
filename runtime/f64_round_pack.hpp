// The rounding and packing that every double operation ends in. Inlined into each
// operation: a call to another unit could not be a tail call here, since GCC keeps
// ARMv4T calls to external routines interworking-safe.
//
// Significands in flight ("sig") carry the leading 1 at bit 62 and ten rounding bits
// below the 52 kept fraction bits; with an exponent "exp" they stand for
// sig * 2^(exp - 1084), so a normalised sig packs to the biased exponent exp + 1.
#pragma once

#include <stdint.h>

#include "bits.hpp"
#include "f64.hpp"

namespace runtime {

// Rounds to nearest, ties to even, and packs; overflows to infinity and underflows
// to subnormals or zero. sig has its leading 1 at bit 62 unless the result is
// subnormal. At exp 0x7FD a carry out of the rounding packs to infinity by itself.
[[gnu::always_inline]] inline uint64_t roundPackToF64(bool sign, int32_t exp, uint64_t sig) {
  if (static_cast<uint32_t>(exp) >= 0x7FE) {
    if (exp > 0) {
      return packToF64UI(sign, 0x7FF, 0);
    }
    sig = shiftRightJam64(sig, static_cast<uint32_t>(-exp));
    exp = 0;
  }
  const auto roundBits = static_cast<uint32_t>(sig) & 0x3FF;
  sig = (sig + 0x200) >> 10;
  if (roundBits == 0x200) {
    sig &= ~static_cast<uint64_t>(1);
  }
  return packToF64UI(sign, exp, sig);
}

// The same for a non-zero sig of any magnitude: normalises first, and packs
// without rounding when no set bit falls below the kept ones.
[[gnu::always_inline]] inline uint64_t normRoundPackToF64(bool sign, int32_t exp, uint64_t sig) {
  const int shiftDist = countLeadingZeros64(sig) - 1;
  exp -= shiftDist;
  if (shiftDist >= 10 && static_cast<uint32_t>(exp) < 0x7FD) {
    return packToF64UI(sign, exp, sig << (shiftDist - 10));
  }
  return roundPackToF64(sign, exp, sig << shiftDist);
}

}  // namespace runtime
