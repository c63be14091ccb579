// Double addition and subtraction against the host FPU, bit for bit.
#include "aeabi.hpp"

#include <gtest/gtest.h>

#include "host_comparison.hpp"
#include "random_operands.hpp"
#include "boundary_operands.hpp"

namespace {

using namespace runtime_test;

// Runs __aeabi_dadd and __aeabi_dsub beside the host's own + and - on the same operands, taken
// from kBoundaryF64 in one test and drawn at random in the other. A test passes only when its
// helper returns zero mismatches.
constexpr auto kHostAdd = [](double a, double b) { return a + b; };
constexpr auto kHostSub = [](double a, double b) { return a - b; };

TEST(DoubleAdd, EveryPairOfSpecialValuesMatchesHost) {
  EXPECT_EQ(0, mismatchesOnEveryPair<Binary64>(__aeabi_dadd, kHostAdd, std::span(kBoundaryF64)));
}

TEST(DoubleAdd, RandomPairsMatchHost) {
  // The lambda captures this generator by reference, so successive calls draw on one object
  // instead of restarting a copy.
  RandomOperands<Binary64> operands(0xadd64);
  EXPECT_EQ(0, mismatchesOnRandomPairs<Binary64>(__aeabi_dadd, kHostAdd, [&] { return operands.sumPair(); }));
}

TEST(DoubleSubtract, EveryPairOfSpecialValuesMatchesHost) {
  EXPECT_EQ(0, mismatchesOnEveryPair<Binary64>(__aeabi_dsub, kHostSub, std::span(kBoundaryF64)));
}

TEST(DoubleSubtract, RandomPairsMatchHost) {
  RandomOperands<Binary64> operands(0x5ab64);
  EXPECT_EQ(0, mismatchesOnRandomPairs<Binary64>(__aeabi_dsub, kHostSub, [&] { return operands.sumPair(); }));
}

}  // namespace
