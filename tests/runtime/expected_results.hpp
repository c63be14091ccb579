// Expected results of the floating-point routines, written down: operands and the
// bit pattern each routine must return, row by row, whatever the host FPU does.
// Both builds are held to them: the reference models on the host, the assembly
// on the target. "ulp" is the unit in the last place of the first operand's
// binade; ties round to even.
//
// Plan, per routine: exact results; signed zeros; ties to even at the last
// place, after a carry out of the significand, and across a power of two (the
// carry into the exponent); cancellation; absorbed operands; overflow to
// infinity, also by rounding; underflow to subnormal, to zero (with its sign)
// and back up to the smallest normal by rounding; infinities; NaN propagation (a
// signalling NaN first, then the first NaN operand, quieted with its payload and
// sign; invalid operations give the default NaN).
#pragma once

#include <climits>
#include <cstdint>

namespace runtime_test {

// One row for a routine of two operands, with Bits as uint64_t for the double routines and
// uint32_t for the float one. Rows hold encodings, not numbers, so the sign of a zero and the
// payload of a NaN are part of the expectation; as floating-point values +0 equals -0 and a NaN
// equals nothing. Rows are initialised by position and the first three members share a type, so
// swapping two of them would still compile.
template <class Bits>
struct ExpectedResult {
  // The left operand, whose exponent sets the ulp. 0x3FF0000000000001 is 1 + 2^-52, so its ulp is
  // 2^-52. Adding 0x3CA0000000000000, which is 2^(0x3CA - 0x3FF) = 2^-53, lands half way between
  // the patterns ending in 1 and in 2, and the even one is expected. With 0x3FF0000000000000 on
  // the left the same addend is dropped, as the pattern ending in 0 is already even.
  Bits a;
  // The right operand as passed, so a subtraction row holds it before any change of sign: 2 -
  // 2^-53 has 0x3CA0000000000000 here under a - b and 0xBCA0000000000000 under a + b. Bits far
  // below the last place of a still count: 0x3CA0000000000001 exceeds half an ulp of 1 by 2^-105,
  // and that alone turns a tie into a round up to 0x3FF0000000000001. A routine that forgets the
  // bits shifted out during alignment fails that row.
  Bits b;
  // The pattern after rounding. Neighbouring magnitudes have neighbouring patterns, so rounding up
  // adds 1 to the pattern even when the fraction is all ones: 0x3FFFFFFFFFFFFFFF + 1 is
  // 0x4000000000000000, with the carry raising the exponent. The same step takes the largest
  // finite value, 0x7FEFFFFFFFFFFFFF, to infinity, 0x7FF0000000000000, and the largest subnormal,
  // 0x000FFFFFFFFFFFFF, to the smallest normal, 0x0010000000000000.
  Bits result;
  // The case in words. A tie in a new row has to be judged at the last place of the result, not of
  // a: (1 + ulp) * 0.75 falls below 1, where places are half as wide, so its excess of 0.75 ulp is
  // 1.5 places and goes to the even 2. In the subnormals the place is fixed at 2^-1074 for
  // doubles, so 3 of them times 0.5 is again 1.5 places and gives 2.
  const char* what;
};

// NaNs with payloads, so that the one propagated shows.
inline constexpr std::uint64_t kQuietF64 = 0x7FF8000000000123;
// The payload 0x789 and the sign tell it from kQuietF64 when both are operands and the first must
// come back. In a - b it also exposes a subtraction done by flipping the sign of b and adding,
// which would return 0x7FF8000000000789 for 1 - NaN.
inline constexpr std::uint64_t kNegativeQuietF64 = 0xFFF8000000000789;
// The top fraction bit, 0x0008000000000000, is clear, which makes the NaN signalling. The rest of
// the fraction must then not be zero: without the 0x456 the pattern would be 0xFFF0000000000000,
// minus infinity. It wins over a quiet NaN from either side, so addition and multiplication have
// it in both positions.
inline constexpr std::uint64_t kSignallingF64 = 0xFFF0000000000456;
// kSignallingF64 with its quiet bit set: 0xFFF0000000000456 | 0x0008000000000000. The sign and the
// payload 0x456 stay, so a change to either constant needs the same change in the other.
inline constexpr std::uint64_t kSignallingQuietedF64 = 0xFFF8000000000456;
// Expected when neither operand is a NaN but the operation has no value, as for inf - inf. The
// sign is clear and the payload is 0, unlike the NaNs above, so a routine that returns this one
// instead of passing on an operand is caught.
inline constexpr std::uint64_t kDefaultNaNF64 = 0x7FF8000000000000;
// In single precision the exponent takes 8 bits and the fraction 23, so the parts are 0x7F800000
// for the exponent, 0x00400000 for the quiet bit and 0x123 for the payload.
inline constexpr std::uint32_t kQuietF32 = 0x7FC00123;
// Also multiplied by zero: 0 * NaN must give this pattern back, sign included, so a zero operand
// may not settle the result before NaNs have been looked for. As the second of two quiet NaNs it
// must lose to kQuietF32.
inline constexpr std::uint32_t kNegativeQuietF32 = 0xFFC00789;
// The quiet bit is clear, and the payload keeps the pattern from being minus infinity, 0xFF800000.
// Holding it as an integer matters: some FPUs, x87 among them, quiet a signalling NaN merely by
// loading it as a float, and the case would be gone before the call.
inline constexpr std::uint32_t kSignallingF32 = 0xFF800456;
// 0xFF800456 | 0x00400000, with nothing else changed; expected whether the signalling operand
// comes first or second.
inline constexpr std::uint32_t kSignallingQuietedF32 = 0xFFC00456;
// Expected for inf * 0 and for -0 * -inf. With the quiet bit clear and no payload the pattern
// would be plain infinity, 0x7F800000.
inline constexpr std::uint32_t kDefaultNaNF32 = 0x7FC00000;

// An int and its double: every int is exact.
struct Conversion {
  // The range includes INT_MIN, whose magnitude 2^31 has no positive int. A conversion that takes
  // the magnitude first has to negate in unsigned arithmetic, where 0 - 0x80000000 is 0x80000000.
  std::int32_t value;
  // For 472 = 256 * 1.84375 the biased exponent is 0x3FF + 8 = 0x407 and the fraction 0.84375 is
  // 0xD8 / 0x100, which gives 0x407D800000000000. A double has 53 significant bits, more than an
  // int can fill, so no row depends on rounding.
  std::uint64_t bits;
};

// INT_MAX is 31 ones, so its exponent is 30 (0x41D) and the 30 ones after the leading one fill the
// top of the fraction, 0xFFFFFFFC00000. INT_MIN is a power of two with exponent 31 (0x41E) and
// fraction 0. The lowest bit of 0x00010001 lies 16 places below its leading one, which shows up a
// fraction shifted by the wrong amount.
inline constexpr Conversion kI2dResults[] = {
    {0, 0x0000000000000000},  // +0, never -0
    {1, 0x3FF0000000000000},
    {-1, 0xBFF0000000000000},
    {2, 0x4000000000000000},
    {3, 0x4008000000000000},
    {472, 0x407D800000000000},
    {INT_MAX, 0x41DFFFFFFFC00000},
    {INT_MIN, 0xC1E0000000000000},  // its magnitude is 2^31, beyond INT_MAX
    {INT_MIN + 1, 0xC1DFFFFFFFC00000},
    {0x40000000, 0x41D0000000000000},
    {0x00010001, 0x40F0001000000000},
};

// a + b
inline constexpr ExpectedResult<std::uint64_t> kDaddResults[] = {
    // a                  b                   result
    {0x3FF0000000000000, 0x3FF0000000000000, 0x4000000000000000, "1 + 1: exact"},
    {0x3FF0000000000000, 0xBFF0000000000000, 0x0000000000000000, "1 + -1: +0"},
    {0xBFF0000000000000, 0x3FF0000000000000, 0x0000000000000000, "-1 + 1: +0"},
    {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, "+0 + +0"},
    {0x0000000000000000, 0x8000000000000000, 0x0000000000000000, "+0 + -0: +0"},
    {0x8000000000000000, 0x0000000000000000, 0x0000000000000000, "-0 + +0: +0"},
    {0x8000000000000000, 0x8000000000000000, 0x8000000000000000, "-0 + -0: -0"},
    {0x8000000000000000, 0x3FF0000000000000, 0x3FF0000000000000, "-0 + 1: 1"},
    {0xBFF0000000000000, 0x0000000000000000, 0xBFF0000000000000, "-1 + +0: -1"},
    {0x3FF0000000000000, 0x3CA0000000000000, 0x3FF0000000000000, "1 + half an ulp: a tie, to even (down)"},
    {0x3FF0000000000001, 0x3CA0000000000000, 0x3FF0000000000002, "(1 + ulp) + half an ulp: a tie, to even (up)"},
    {0x3FF0000000000000, 0x3CA0000000000001, 0x3FF0000000000001, "1 + just over half an ulp: up"},
    {0x3FF0000000000000, 0x3C9FFFFFFFFFFFFF, 0x3FF0000000000000, "1 + just under half an ulp: down"},
    {0x3FF0000000000001, 0x3FF0000000000000, 0x4000000000000000, "(1 + ulp) + 1: a tie after the carry out, to even (down)"},
    {0x3FF0000000000003, 0x3FF0000000000000, 0x4000000000000002, "(1 + 3 ulp) + 1: a tie after the carry out, to even (up)"},
    {0x3FFFFFFFFFFFFFFF, 0x3CA0000000000000, 0x4000000000000000, "(2 - ulp) + ulp/2: a tie, to even, into the exponent"},
    {0x3FFFFFFFFFFFFFFF, 0x3CB0000000000000, 0x4000000000000000, "(2 - ulp) + ulp: exactly 2"},
    {0x4000000000000000, 0xBCA0000000000000, 0x4000000000000000, "2 - half the ulp below 2: a tie, to even (2)"},
    {0x4000000000000000, 0xBCA0000000000001, 0x3FFFFFFFFFFFFFFF, "2 - just over that: 2 - ulp"},
    {0x3FF0000000000000, 0xBFEFFFFFFFFFFFFF, 0x3CA0000000000000, "1 - (1 - ulp/2): cancellation, exact"},
    {0x3FF0000000000001, 0xBFF0000000000000, 0x3CB0000000000000, "(1 + ulp) - 1: cancellation to 2^-52"},
    {0x3FF0000000000000, 0x0000000000000001, 0x3FF0000000000000, "1 + smallest subnormal: absorbed"},
    {0x0030000000000000, 0x8000000000000000, 0x0030000000000000, "small normal + -0"},
    {0x0000000000000003, 0x8000000000000000, 0x0000000000000003, "subnormal + -0"},
    {0x0000000000000000, 0x8000000000000003, 0x8000000000000003, "+0 + -subnormal"},
    {0x8000000000000000, 0x8000000000000003, 0x8000000000000003, "-0 + -subnormal"},
    {0x0030000000000000, 0x8000000000000003, 0x002FFFFFFFFFFFFE, "small normal - subnormal: a tie, to even"},
    {0x7FEFFFFFFFFFFFFF, 0x7FEFFFFFFFFFFFFF, 0x7FF0000000000000, "max + max: overflow to infinity"},
    {0xFFEFFFFFFFFFFFFF, 0xFFEFFFFFFFFFFFFF, 0xFFF0000000000000, "-max + -max: overflow to -infinity"},
    {0x7FEFFFFFFFFFFFFF, 0x7C90000000000000, 0x7FF0000000000000, "max + half its ulp: a tie, to even, up to infinity"},
    {0x7FEFFFFFFFFFFFFF, 0x7C8FFFFFFFFFFFFF, 0x7FEFFFFFFFFFFFFF, "max + just under half its ulp: max"},
    {0x0010000000000000, 0x8000000000000001, 0x000FFFFFFFFFFFFF, "smallest normal - smallest subnormal"},
    {0x0010000000000001, 0x8010000000000000, 0x0000000000000001, "cancellation to the smallest subnormal"},
    {0x000FFFFFFFFFFFFF, 0x0000000000000001, 0x0010000000000000, "largest + smallest subnormal: smallest normal"},
    {0x0000000000000001, 0x0000000000000001, 0x0000000000000002, "two smallest subnormals"},
    {0x0000000000000001, 0x8000000000000001, 0x0000000000000000, "subnormal - itself: +0"},
    {0x0010000000000000, 0x8010000000000000, 0x0000000000000000, "smallest normal - itself: +0"},
    {0x7FF0000000000000, 0x3FF0000000000000, 0x7FF0000000000000, "inf + 1"},
    {0xBFF0000000000000, 0xFFF0000000000000, 0xFFF0000000000000, "-1 + -inf"},
    {0x7FF0000000000000, 0x7FF0000000000000, 0x7FF0000000000000, "inf + inf"},
    {kQuietF64, 0x3FF0000000000000, kQuietF64, "quiet NaN + 1"},
    {0x3FF0000000000000, kQuietF64, kQuietF64, "1 + quiet NaN"},
    {kNegativeQuietF64, 0x3FF0000000000000, kNegativeQuietF64, "a NaN keeps its sign"},
    {0x7FF0000000000001, 0x3FF0000000000000, 0x7FF8000000000001, "signalling NaN + 1: quieted"},
    {kQuietF64, kSignallingF64, kSignallingQuietedF64, "quiet + signalling: the signalling one"},
    {kSignallingF64, kQuietF64, kSignallingQuietedF64, "signalling + quiet: the signalling one"},
    {kQuietF64, kNegativeQuietF64, kQuietF64, "two quiet NaNs: the first"},
    {0x7FF0000000000000, kNegativeQuietF64, kNegativeQuietF64, "inf + NaN: the NaN"},
    {0x7FF0000000000000, 0xFFF0000000000000, kDefaultNaNF64, "inf + -inf: the default NaN"},
};

// a - b
inline constexpr ExpectedResult<std::uint64_t> kDsubResults[] = {
    // a                  b                   result
    {0x3FF0000000000000, 0x3FF0000000000000, 0x0000000000000000, "1 - 1: +0"},
    {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, "+0 - +0: +0"},
    {0x0000000000000000, 0x8000000000000000, 0x0000000000000000, "+0 - -0: +0"},
    {0x8000000000000000, 0x0000000000000000, 0x8000000000000000, "-0 - +0: -0"},
    {0x8000000000000000, 0x8000000000000000, 0x0000000000000000, "-0 - -0: +0"},
    {0x4000000000000000, 0x3CA0000000000000, 0x4000000000000000, "2 - half the ulp below 2: a tie, to even (2)"},
    {0x3FF0000000000000, 0xBCA0000000000000, 0x3FF0000000000000, "1 - -(half an ulp): a tie, to even (down)"},
    {0x3FF0000000000001, 0x3FF0000000000000, 0x3CB0000000000000, "(1 + ulp) - 1: cancellation to 2^-52"},
    {0x3FF8000000000000, 0x3FF0000000000000, 0x3FE0000000000000, "1.5 - 1"},
    {0x7FEFFFFFFFFFFFFF, 0xFFEFFFFFFFFFFFFF, 0x7FF0000000000000, "max - -max: overflow to infinity"},
    {0x0010000000000000, 0x0000000000000001, 0x000FFFFFFFFFFFFF, "smallest normal - smallest subnormal"},
    {0x0000000000000003, 0x0000000000000001, 0x0000000000000002, "subnormal differences are exact"},
    {0x7FF0000000000000, 0xFFF0000000000000, 0x7FF0000000000000, "inf - -inf: inf"},
    {0x3FF0000000000000, 0x7FF0000000000000, 0xFFF0000000000000, "1 - inf: -inf"},
    {0x3FF0000000000000, kQuietF64, kQuietF64, "1 - quiet NaN: its sign is not flipped"},
    {0x3FF0000000000000, kNegativeQuietF64, kNegativeQuietF64, "1 - negative NaN: its sign is not flipped"},
    {kQuietF64, kSignallingF64, kSignallingQuietedF64, "quiet - signalling: the signalling one"},
    {0x3FF0000000000000, 0x7FF0000000000001, 0x7FF8000000000001, "1 - signalling NaN: quieted"},
    {0x7FF0000000000000, 0x7FF0000000000000, kDefaultNaNF64, "inf - inf: the default NaN"},
};

// a * b
inline constexpr ExpectedResult<std::uint64_t> kDmulResults[] = {
    // a                  b                   result
    {0x3FF8000000000000, 0x4000000000000000, 0x4008000000000000, "1.5 * 2: exact"},
    {0x3FF0000000000001, 0x3FF0000000000001, 0x3FF0000000000002, "(1 + ulp)^2: below half, down"},
    {0x3FF0000000000001, 0x3FF8000000000000, 0x3FF8000000000002, "(1 + ulp) * 1.5: a tie, to even (up)"},
    {0x3FF0000000000003, 0x3FF8000000000000, 0x3FF8000000000004, "(1 + 3 ulp) * 1.5: a tie, to even (down)"},
    {0x3FF0000000000001, 0x3FE8000000000000, 0x3FE8000000000002, "(1 + ulp) * 0.75: a tie one binade down, to even"},
    {0x3FFFFFFFFFFFFFFF, 0x3FF0000000000001, 0x4000000000000000, "(2 - ulp) * (1 + ulp): just under a tie, down to 2"},
    {0x3FFFFFFFFFFFFFFF, 0x3FFFFFFFFFFFFFFF, 0x400FFFFFFFFFFFFE, "(2 - ulp)^2: rounding in the upper binade"},
    {0x3FF6A09E667F3BCD, 0x3FF6A09E667F3BCD, 0x4000000000000001, "sqrt(2)^2: rounds to 2 + ulp"},
    {0x3FF6A09E667F3BCC, 0x3FF6A09E667F3BCC, 0x3FFFFFFFFFFFFFFE, "(sqrt(2) - ulp)^2"},
    {0x0000000000000000, 0xBFF0000000000000, 0x8000000000000000, "+0 * -1: -0"},
    {0x8000000000000000, 0x8000000000000000, 0x0000000000000000, "-0 * -0: +0"},
    {0x8000000000000000, 0x7FEFFFFFFFFFFFFF, 0x8000000000000000, "-0 * max: -0"},
    {0x7FEFFFFFFFFFFFFF, 0x4000000000000000, 0x7FF0000000000000, "max * 2: overflow to infinity"},
    {0x7FEFFFFFFFFFFFFF, 0x3FF0000000000001, 0x7FF0000000000000, "max * (1 + ulp): rounded up to infinity"},
    {0x7FEFFFFFFFFFFFFF, 0xBFF0000000000000, 0xFFEFFFFFFFFFFFFF, "max * -1: -max"},
    {0x7FE0000000000000, 0x3FFFFFFFFFFFFFFF, 0x7FEFFFFFFFFFFFFF, "2^1023 * (2 - ulp): max"},
    {0xFFE0000000000000, 0x4000000000000000, 0xFFF0000000000000, "-2^1023 * 2: -infinity"},
    {0x0010000000000000, 0x3FE0000000000000, 0x0008000000000000, "smallest normal * 0.5: subnormal, exact"},
    {0x0010000000000000, 0x3FEFFFFFFFFFFFFF, 0x0010000000000000, "smallest normal * (1 - ulp/2): a tie, up to it"},
    {0x0000000000000001, 0x3FE0000000000000, 0x0000000000000000, "smallest subnormal * 0.5: a tie, to even: +0"},
    {0x8000000000000001, 0x3FE0000000000000, 0x8000000000000000, "-smallest subnormal * 0.5: underflow to -0"},
    {0x0000000000000001, 0x3FE8000000000000, 0x0000000000000001, "smallest subnormal * 0.75: up to it"},
    {0x0000000000000003, 0x3FE0000000000000, 0x0000000000000002, "3 * smallest subnormal * 0.5: a tie, to even (2)"},
    {0x0000000000000001, 0x3FD0000000000000, 0x0000000000000000, "smallest subnormal * 0.25: +0"},
    {0x000FFFFFFFFFFFFF, 0x000FFFFFFFFFFFFF, 0x0000000000000000, "subnormal * subnormal: +0"},
    {0x000FFFFFFFFFFFFF, 0x4000000000000000, 0x001FFFFFFFFFFFFE, "largest subnormal * 2: normal"},
    {0x0000000000000001, 0x4330000000000000, 0x0010000000000000, "smallest subnormal * 2^52: the smallest normal"},
    {0x0170000000000000, 0x3B50000000000000, 0x0000000000000001, "2^-1000 * 2^-74: the smallest subnormal, exact"},
    {0x01F5555555555555, 0x3BB3333333333333, 0x0000000000006666, "tiny normals: a subnormal result, rounded"},
    {0x0008000000000001, 0x3FF8000000000000, 0x000C000000000002, "subnormal * 1.5: a tie in the subnormals, to even"},
    {0x7FF0000000000000, 0xBFF0000000000000, 0xFFF0000000000000, "inf * -1: -inf"},
    {0xFFF0000000000000, 0xFFF0000000000000, 0x7FF0000000000000, "-inf * -inf: inf"},
    {0x7FF0000000000000, 0x0000000000000001, 0x7FF0000000000000, "inf * subnormal: inf"},
    {kQuietF64, 0x3FF0000000000000, kQuietF64, "quiet NaN * 1"},
    {0x3FF0000000000000, kNegativeQuietF64, kNegativeQuietF64, "1 * negative NaN: its sign kept"},
    {0x3FF0000000000000, kSignallingF64, kSignallingQuietedF64, "1 * signalling NaN: quieted"},
    {kQuietF64, kSignallingF64, kSignallingQuietedF64, "quiet * signalling: the signalling one"},
    {kSignallingF64, kQuietF64, kSignallingQuietedF64, "signalling * quiet: the signalling one"},
    {kQuietF64, kNegativeQuietF64, kQuietF64, "two quiet NaNs: the first"},
    {0x0000000000000000, kQuietF64, kQuietF64, "0 * NaN: the NaN"},
    {0xFFF0000000000000, kQuietF64, kQuietF64, "-inf * NaN: the NaN"},
    {0x7FF0000000000000, 0x0000000000000000, kDefaultNaNF64, "inf * 0: the default NaN"},
    {0x8000000000000000, 0xFFF0000000000000, kDefaultNaNF64, "-0 * -inf: the default NaN"},
};

// a * b, single precision
inline constexpr ExpectedResult<std::uint32_t> kFmulResults[] = {
    // a      b           result
    {0x3FC00000, 0x40000000, 0x40400000, "1.5 * 2: exact"},
    {0x3F800001, 0x3F800001, 0x3F800002, "(1 + ulp)^2: below half, down"},
    {0x3F800001, 0x3FC00000, 0x3FC00002, "(1 + ulp) * 1.5: a tie, to even (up)"},
    {0x3F800003, 0x3FC00000, 0x3FC00004, "(1 + 3 ulp) * 1.5: a tie, to even (down)"},
    {0x3FFFFFFF, 0x3F800001, 0x40000000, "(2 - ulp) * (1 + ulp): down to 2"},
    {0x3FFFFFFF, 0x3FFFFFFF, 0x407FFFFE, "(2 - ulp)^2"},
    {0x3FB504F3, 0x3FB504F3, 0x3FFFFFFF, "sqrt(2)^2: just under 2"},
    {0x00000000, 0xBF800000, 0x80000000, "+0 * -1: -0"},
    {0x80000000, 0x80000000, 0x00000000, "-0 * -0: +0"},
    {0x7F7FFFFF, 0x40000000, 0x7F800000, "max * 2: overflow to infinity"},
    {0x7F7FFFFF, 0x3F800001, 0x7F800000, "max * (1 + ulp): rounded up to infinity"},
    {0x7F000000, 0x3FFFFFFF, 0x7F7FFFFF, "2^127 * (2 - ulp): max"},
    {0xFF000000, 0x40000000, 0xFF800000, "-2^127 * 2: -infinity"},
    {0x00800000, 0x3F000000, 0x00400000, "smallest normal * 0.5: subnormal, exact"},
    {0x00800000, 0x3F7FFFFF, 0x00800000, "smallest normal * (1 - ulp/2): a tie, up to it"},
    {0x00000001, 0x3F000000, 0x00000000, "smallest subnormal * 0.5: a tie, to even: +0"},
    {0x80000001, 0x3F000000, 0x80000000, "-smallest subnormal * 0.5: underflow to -0"},
    {0x00000001, 0x3F400000, 0x00000001, "smallest subnormal * 0.75: up to it"},
    {0x00000003, 0x3F000000, 0x00000002, "3 * smallest subnormal * 0.5: a tie, to even (2)"},
    {0x007FFFFF, 0x007FFFFF, 0x00000000, "subnormal * subnormal: +0"},
    {0x007FFFFF, 0x40000000, 0x00FFFFFE, "largest subnormal * 2: normal"},
    {0x00000001, 0x4B000000, 0x00800000, "smallest subnormal * 2^23: the smallest normal"},
    {0x0C800001, 0x33000001, 0x00400001, "tiny normals: a subnormal result, rounded"},
    {0x00400001, 0x3FC00000, 0x00600002, "subnormal * 1.5: a tie in the subnormals, to even"},
    {0x7F800000, 0xBF800000, 0xFF800000, "inf * -1: -inf"},
    {0x7F800000, 0x00000001, 0x7F800000, "inf * subnormal: inf"},
    {kQuietF32, 0x3F800000, kQuietF32, "quiet NaN * 1"},
    {0x3F800000, kSignallingF32, kSignallingQuietedF32, "1 * signalling NaN: quieted"},
    {kQuietF32, kSignallingF32, kSignallingQuietedF32, "quiet * signalling: the signalling one"},
    {kSignallingF32, kQuietF32, kSignallingQuietedF32, "signalling * quiet: the signalling one"},
    {kQuietF32, kNegativeQuietF32, kQuietF32, "two quiet NaNs: the first"},
    {0x00000000, kNegativeQuietF32, kNegativeQuietF32, "0 * negative NaN: the NaN, its sign kept"},
    {0x7F800000, 0x00000000, kDefaultNaNF32, "inf * 0: the default NaN"},
    {0x80000000, 0xFF800000, kDefaultNaNF32, "-0 * -inf: the default NaN"},
};

}  // namespace runtime_test
