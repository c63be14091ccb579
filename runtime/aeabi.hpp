// The run-time ABI routines of this library, declared on bit patterns: under the
// soft-float procedure-call standard a double travels exactly as a uint64_t (one
// register pair, high word in the lower-numbered register on a big-endian target) and
// a float as a uint32_t, so these declarations match what the compiler calls.
#pragma once

#include <stdint.h>  // the compiler's own: the cross build is freestanding, with no C++ library

extern "C" {

// Signed 32-bit division rounding toward zero. A zero divisor gives INT_MAX, INT_MIN
// or 0 by the dividend's sign; INT_MIN / -1 gives INT_MIN.
int32_t __aeabi_idiv(int32_t n, int32_t d);
// The same quotient in the high word (r0) and the remainder in the low word (r1).
uint64_t __aeabi_idivmod(int32_t n, int32_t d);

// IEEE 754 arithmetic, rounding to nearest with ties to even. NaN operands give a
// quiet NaN with the operand's payload; invalid operations the default quiet NaN.
uint64_t __aeabi_i2d(int32_t a);
uint64_t __aeabi_dadd(uint64_t a, uint64_t b);
uint64_t __aeabi_dsub(uint64_t a, uint64_t b);
uint64_t __aeabi_dmul(uint64_t a, uint64_t b);
uint32_t __aeabi_fmul(uint32_t a, uint32_t b);

// Double comparisons giving 1 or 0; every one but dcmpun gives 0 when an operand is
// a NaN.
int __aeabi_dcmplt(uint64_t a, uint64_t b);
int __aeabi_dcmple(uint64_t a, uint64_t b);
int __aeabi_dcmpge(uint64_t a, uint64_t b);
int __aeabi_dcmpgt(uint64_t a, uint64_t b);
int __aeabi_dcmpeq(uint64_t a, uint64_t b);
int __aeabi_dcmpun(uint64_t a, uint64_t b);

}
