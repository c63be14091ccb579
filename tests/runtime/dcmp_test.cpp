// The double comparisons against the host's comparison operators: 1 or 0, and 0
// for every comparison with a NaN except dcmpun.
#include "aeabi.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "host_comparison.hpp"
#include "random_operands.hpp"
#include "boundary_operands.hpp"

namespace {

using namespace runtime_test;

// Checks the double comparison routines against the host, with one instance of both tests for each
// row of kComparisons. A row pairs a routine that takes raw 64-bit patterns with a host predicate
// that takes doubles. Both tests pass their operand pairs to compareWithHost, which records the
// outcome in a MismatchLog whose count must end at zero.
struct Comparison {
  const char* name;
  int (*ours)(std::uint64_t, std::uint64_t);
  bool (*host)(double, double);
};

constexpr Comparison kComparisons[] = {
    {"dcmplt", __aeabi_dcmplt, [](double a, double b) { return a < b; }},
    {"dcmple", __aeabi_dcmple, [](double a, double b) { return a <= b; }},
    {"dcmpge", __aeabi_dcmpge, [](double a, double b) { return a >= b; }},
    {"dcmpgt", __aeabi_dcmpgt, [](double a, double b) { return a > b; }},
    {"dcmpeq", __aeabi_dcmpeq, [](double a, double b) { return a == b; }},
    {"dcmpun", __aeabi_dcmpun, [](double a, double b) { return std::isunordered(a, b); }},
};

void compareWithHost(MismatchLog& log, const Comparison& comparison, std::uint64_t a, std::uint64_t b) {
  // The host's bool becomes exactly 1 or 0, so a routine that answered 2 for true would count as a
  // mismatch.
  const int expected = comparison.host(toFloat<Binary64>(a), toFloat<Binary64>(b)) ? 1 : 0;
  const int actual = comparison.ours(a, b);
  log.record(expected == actual, a, b, expected, actual);
}

// GoogleTest names a row by the routine, not by the bytes of its pointers.
void PrintTo(const Comparison& comparison, std::ostream* out) { *out << comparison.name; }

class DoubleCompare : public testing::TestWithParam<Comparison> {};

TEST_P(DoubleCompare, EveryPairOfSpecialValuesMatchesHost) {
  MismatchLog log;
  // The full square covers both orders of two values and each value against itself.
  for (const auto a : kBoundaryF64) {
    for (const auto b : kBoundaryF64) {
      compareWithHost(log, GetParam(), a, b);
    }
  }
  EXPECT_EQ(0, log.count());
}

TEST_P(DoubleCompare, RandomPairsMatchHost) {
  RandomOperands<Binary64> operands(0xc3b64);
  MismatchLog log;
  for (int i = 0; i < kRandomPairs; ++i) {
    const auto [a, b] = operands.comparePair();
    compareWithHost(log, GetParam(), a, b);
  }
  EXPECT_EQ(0, log.count());
}

// The row's name ends the test name, as in Routines/DoubleCompare.RandomPairsMatchHost/dcmplt, so
// names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Routines, DoubleCompare, testing::ValuesIn(kComparisons),
                         [](const testing::TestParamInfo<Comparison>& row) { return std::string(row.param.name); });

}  // namespace
