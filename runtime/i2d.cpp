#include "aeabi.hpp"
#include "f64.hpp"

using namespace runtime;

// The reference model of i2d_arm.S, which the image runs: built for the host,
// where the tests check it against the host's conversion and the target tests
// check the assembly against it. Every int is exact in a double: no rounding,
// the magnitude is only normalised.
uint64_t __aeabi_i2d(int32_t a) {
  if (a == 0) {
    return 0;
  }
  const bool sign = a < 0;
  const uint32_t absA = sign ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a);
  const int shiftDist = countLeadingZeros32(absA);
  const uint64_t sig = static_cast<uint64_t>(absA << shiftDist) << 21;
  return packToF64UI(sign, 0x41D - shiftDist, sig);
}
