// Signed 32-bit division and remainder, rounding toward zero, under their Arm
// run-time ABI names. A zero divisor does not trap: the quotient saturates by the
// dividend's sign and the remainder is 0.
#include <cstdint>

namespace {

struct Quotient {
  std::uint32_t quot;
  std::uint32_t rem;
};

// Unsigned shift-and-subtract division; ARMv4T has no divide instruction.
Quotient udivmod(std::uint32_t n, std::uint32_t d) {
  std::uint32_t q = 0;
  std::uint32_t r = 0;
  for (int bit = 31; bit >= 0; --bit) {
    r = (r << 1) | ((n >> bit) & 1u);
    if (r >= d) {
      r -= d;
      q |= 1u << bit;
    }
  }
  return {q, r};
}

Quotient idivmod(std::int32_t n, std::int32_t d) {
  if (d == 0) {
    const std::uint32_t q = n > 0 ? 0x7fffffffu : n < 0 ? 0x80000000u : 0u;
    return {q, 0};
  }
  const bool negq = (n < 0) != (d < 0);
  const std::uint32_t un = n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
  const std::uint32_t ud = d < 0 ? 0u - static_cast<std::uint32_t>(d) : static_cast<std::uint32_t>(d);
  const Quotient u = udivmod(un, ud);
  return {negq ? 0u - u.quot : u.quot, n < 0 ? 0u - u.rem : u.rem};
}

}  // namespace

extern "C" {

std::int32_t __aeabi_idiv(std::int32_t n, std::int32_t d) {
  return static_cast<std::int32_t>(idivmod(n, d).quot);
}

// Quotient in r0, remainder in r1: a 64-bit result whose high word is r0 on a
// big-endian target.
std::uint64_t __aeabi_idivmod(std::int32_t n, std::int32_t d) {
  const Quotient q = idivmod(n, d);
  return (static_cast<std::uint64_t>(q.quot) << 32) | q.rem;
}

}
