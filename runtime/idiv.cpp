#include "aeabi.hpp"
#include "div32.hpp"

using namespace runtime;

// The reference model of idiv_arm.S, which the image runs: built for the host,
// where the tests check it against the host's `/`, and the target tests check
// the assembly against it.

int32_t __aeabi_idiv(int32_t n, int32_t d) {
  return static_cast<int32_t>(d == 0 ? idivByZero32(n) : idiv32(n, d));
}
