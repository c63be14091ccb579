// The run-time ABI routines of this library, declared on bit patterns: under the
// soft-float procedure-call standard a double travels exactly as a uint64_t (one
// register pair, high word in the lower-numbered register on a big-endian target) and
// a float as a uint32_t, so these declarations match what the compiler calls.
#pragma once

#include <cstdint>

extern "C" {

// Signed 32-bit division rounding toward zero. A zero divisor gives INT_MAX, INT_MIN
// or 0 by the dividend's sign; INT_MIN / -1 gives INT_MIN.
std::int32_t __aeabi_idiv(std::int32_t n, std::int32_t d);
// The same quotient in the high word (r0) and the remainder in the low word (r1).
std::uint64_t __aeabi_idivmod(std::int32_t n, std::int32_t d);

// IEEE 754 arithmetic, rounding to nearest with ties to even. NaN operands give a
// quiet NaN with the operand's payload; invalid operations the default quiet NaN.
std::uint64_t __aeabi_i2d(std::int32_t a);
std::uint64_t __aeabi_dadd(std::uint64_t a, std::uint64_t b);
std::uint64_t __aeabi_dsub(std::uint64_t a, std::uint64_t b);
std::uint64_t __aeabi_dmul(std::uint64_t a, std::uint64_t b);
std::uint32_t __aeabi_fmul(std::uint32_t a, std::uint32_t b);

// Double comparisons giving 1 or 0; every one but dcmpun gives 0 when an operand is
// a NaN.
int __aeabi_dcmplt(std::uint64_t a, std::uint64_t b);
int __aeabi_dcmple(std::uint64_t a, std::uint64_t b);
int __aeabi_dcmpge(std::uint64_t a, std::uint64_t b);
int __aeabi_dcmpgt(std::uint64_t a, std::uint64_t b);
int __aeabi_dcmpeq(std::uint64_t a, std::uint64_t b);
int __aeabi_dcmpun(std::uint64_t a, std::uint64_t b);

}
