// Division cases shared by the host and the target tests: the edge-case table
// and the random operands.
//
// Plan: zero divisor by the dividend's sign; zero dividend; INT_MIN / -1; the four sign
// combinations, rounding toward zero; divisors at and around the dividend; the
// widest quotients (divisor 1); then random pairs of every pair of bit lengths.
#pragma once

#include <climits>
#include <cstdint>
#include <random>

namespace runtime_test {

struct Division {
  std::int32_t n;
  std::int32_t d;
  std::int32_t quot;
  std::int32_t rem;
};

inline constexpr Division kDivisions[] = {
    {7, 0, INT_MAX, 0},
    {-7, 0, INT_MIN, 0},
    {0, 0, 0, 0},
    {0, 7, 0, 0},  // a zero dividend, by every kind of divisor
    {0, -7, 0, 0},
    {0, 1, 0, 0},
    {0, -1, 0, 0},
    {0, INT_MIN, 0, 0},
    {INT_MAX, 0, INT_MAX, 0},
    {INT_MIN, 0, INT_MIN, 0},
    {INT_MIN, -1, INT_MIN, 0},  // the one quotient that does not fit: it wraps
    {INT_MIN, 1, INT_MIN, 0},
    {INT_MAX, 1, INT_MAX, 0},
    {INT_MAX, -1, -INT_MAX, 0},
    {7, 2, 3, 1},
    {-7, 2, -3, -1},
    {7, -2, -3, 1},
    {-7, -2, 3, -1},
    {-2339, 2, -1169, -1},
    {60000, 1000, 60, 0},
    {59999, 1000, 59, 999},
    {999, 1000, 0, 999},
    {1000, 1000, 1, 0},
    {INT_MIN, INT_MIN, 1, 0},
    {INT_MAX, INT_MIN, 0, INT_MAX},
    {INT_MIN, INT_MAX, -1, -1},
    {INT_MAX, INT_MAX, 1, 0},
    {INT_MIN, 2, -0x40000000, 0},
    {INT_MAX, 2, 0x3fffffff, 1},
    {0x7fffffff, 0x40000000, 1, 0x3fffffff},
    {0x7fffffff, 0x10000000, 7, 0x0fffffff},
    {0x7fffffff, 0x0fffffff, 8, 7},
    {1, INT_MIN, 0, 1},
};

// An operand of uniformly chosen bit length 0 to 32 and random sign, so that small
// and large quotients are equally represented.
inline std::int32_t randomOperand(std::mt19937_64& rng) {
  const std::uint64_t bits = rng();
  const unsigned length = static_cast<unsigned>(bits % 33);
  const std::uint32_t magnitude = length == 0 ? 0u : static_cast<std::uint32_t>(bits >> 32) >> (32 - length);
  return static_cast<std::int32_t>((bits & 0x100) != 0 ? 0u - magnitude : magnitude);
}

}  // namespace runtime_test
