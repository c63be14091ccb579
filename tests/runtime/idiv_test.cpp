// Signed division and remainder against the host's `/` and `%`, on the cases of
// division_cases.hpp.
#include "aeabi.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>

#include "division_cases.hpp"

namespace {

using namespace runtime_test;

// Expected values come first, operands last. __aeabi_idivmod returns both results in one word, the
// quotient in the upper half and the remainder in the lower: 7 / -2 is -3 remainder 1, so
// 0xFFFFFFFD00000001. The quotient is checked from both routines.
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

TEST(IntegerDivision, RandomPairsMatchHost) {
  std::mt19937_64 rng(0x1d1f);
  int mismatches = 0;
  // Stops at ten mismatches, so that a broken routine does not flood the log with millions of
  // failures.
  for (int i = 0; i < 10'000'000 && mismatches < 10; ++i) {
    const std::int32_t n = randomOperand(rng);
    const std::int32_t d = randomOperand(rng);
    if (d == 0 || (n == INT_MIN && d == -1)) {
      continue;  // undefined on the host; the table covers them
    }
    const std::uint64_t both = __aeabi_idivmod(n, d);
    // C++ division truncates toward zero and the remainder takes the sign of n, so -7 / 2 must
    // give -3 and -1.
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
