/*
 * Rounds a significand carrying seven extra bits, then packs the float.
 */
#include "f32.hpp"

namespace runtime {

std::uint32_t roundPackToF32(bool sign, std::int32_t exp, std::uint32_t sig) {
  // The unsigned compare catches negative exponents too.
  if (static_cast<std::uint32_t>(exp) >= 0xFE) {
    if (exp > 0) {
      return packToF32UI(sign, 0xFF, 0);
    }
    sig = shiftRightJam32(sig, static_cast<std::uint32_t>(-exp));
    exp = 0;
  }
  const std::uint32_t roundBits = sig & 0x7F;
  sig = (sig + 0x40) >> 7;
  // Tie: 0x40000040 rounds up to 0x800001, then back to even 0x800000.
  if (roundBits == 0x40) {
    sig &= ~1u;
  }
  return packToF32UI(sign, exp, sig);
}

}  // namespace runtime
