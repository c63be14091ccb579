#include "aeabi.hpp"
#include "div32.hpp"

using namespace runtime;

namespace {

// Out of line, so that a zero divisor returns before any register is saved.
[[gnu::noinline]] uint64_t idivmodNonZero(int32_t n, int32_t d) {
  const uint32_t quot = idiv32(n, d);
  return static_cast<uint64_t>(quot) << 32 | (static_cast<uint32_t>(n) - quot * static_cast<uint32_t>(d));
}

}  // namespace

// The reference model of idivmod_arm.S, which the image runs: built for the
// host, where the tests check it against the host's `/` and `%`, and the target
// tests check the assembly against it. The remainder, n - quot * d, takes the dividend's sign; 0 for a zero divisor.
uint64_t __aeabi_idivmod(int32_t n, int32_t d) {
  if (d == 0) {
    return static_cast<uint64_t>(idivByZero32(n)) << 32;
  }
  return idivmodNonZero(n, d);
}
