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

}
