// Signed division and remainder against the host's `/` and `%`.
//
// Plan: zero divisor by the dividend's sign; INT_MIN / -1; the four sign
// combinations, rounding toward zero; divisors at and around the dividend; the
// widest quotients (divisor 1); then random pairs of every pair of bit lengths.
#include "aeabi.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>

namespace {

struct Division {
  std::int32_t n;
  std::int32_t d;
  std::int32_t quot;
  std::int32_t rem;
};

constexpr Division kDivisions[] = {
    {7, 0, INT_MAX, 0},
    {-7, 0, INT_MIN, 0},
    {0, 0, 0, 0},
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

void expectDivision(std::int32_t quot, std::int32_t rem, std::int32_t n, std::int32_t d) {
  EXPECT_EQ(quot, __aeabi_idiv(n, d));
  const std::uint64_t both = __aeabi_idivmod(n, d);
  EXPECT_EQ(quot, static_cast<std::int32_t>(both >> 32));
  EXPECT_EQ(rem, static_cast<std::int32_t>(both));
}

TEST(IntegerDivision, TableOfEdgeCases) {
  for (const Division& row : kDivisions) {
    SCOPED_TRACE(testing::Message() << row.n << " / " << row.d);
    expectDivision(row.quot, row.rem, row.n, row.d);
  }
}

// An operand of uniformly chosen bit length 0 to 32 and random sign, so that small
// and large quotients are equally represented.
std::int32_t randomOperand(std::mt19937_64& rng) {
  const std::uint64_t bits = rng();
  const unsigned length = static_cast<unsigned>(bits % 33);
  const std::uint32_t magnitude = length == 0 ? 0u : static_cast<std::uint32_t>(bits >> 32) >> (32 - length);
  return static_cast<std::int32_t>((bits & 0x100) != 0 ? 0u - magnitude : magnitude);
}

TEST(IntegerDivision, RandomPairsMatchHost) {
  std::mt19937_64 rng(0x1d1f);
  int mismatches = 0;
  for (int i = 0; i < 10'000'000 && mismatches < 10; ++i) {
    const std::int32_t n = randomOperand(rng);
    const std::int32_t d = randomOperand(rng);
    if (d == 0 || (n == INT_MIN && d == -1)) {
      continue;  // undefined on the host; the table covers them
    }
    const std::uint64_t both = __aeabi_idivmod(n, d);
    const bool match = __aeabi_idiv(n, d) == n / d && static_cast<std::int32_t>(both >> 32) == n / d &&
                       static_cast<std::int32_t>(both) == n % d;
    if (!match) {
      ++mismatches;
      ADD_FAILURE() << n << " / " << d;
    }
  }
  EXPECT_EQ(0, mismatches);
}

}  // namespace
