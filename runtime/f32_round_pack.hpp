// The rounding and packing that every float operation ends in, inlined into each
// (see f64_round_pack.hpp for why).
//
// Significands in flight ("sig") carry the leading 1 at bit 30 and seven rounding
// bits below the 23 kept fraction bits; with an exponent "exp" they stand for
// sig * 2^(exp - 156), so a normalised sig packs to the biased exponent exp + 1.
#pragma once

#include <stdint.h>

#include "bits.hpp"
#include "f32.hpp"

namespace runtime {

// Rounds to nearest, ties to even, and packs; overflows to infinity and underflows
// to subnormals or zero. sig has its leading 1 at bit 30 unless the result is
// subnormal. At exp 0xFD a carry out of the rounding packs to infinity by itself.
[[gnu::always_inline]] inline uint32_t roundPackToF32(bool sign, int32_t exp, uint32_t sig) {
  if (static_cast<uint32_t>(exp) >= 0xFE) {
    if (exp > 0) {
      return packToF32UI(sign, 0xFF, 0);
    }
    sig = shiftRightJam32(sig, static_cast<uint32_t>(-exp));
    exp = 0;
  }
  const uint32_t roundBits = sig & 0x7F;
  sig = (sig + 0x40) >> 7;
  if (roundBits == 0x40) {
    sig &= ~1u;
  }
  return packToF32UI(sign, exp, sig);
}

}  // namespace runtime
