// Float multiplication against the host FPU, bit for bit.
#include "aeabi.hpp"

#include <gtest/gtest.h>

#include "host_comparison.hpp"
#include "random_operands.hpp"
#include "boundary_operands.hpp"

namespace {

using namespace runtime_test;

constexpr auto kHostMul = [](float a, float b) { return a * b; };

TEST(FloatMultiply, EveryPairOfSpecialValuesMatchesHost) {
  // Pairs are ordered, so each value is tried on both sides; where the host gives a NaN, any quiet
  // NaN passes.
  EXPECT_EQ(0, mismatchesOnEveryPair<Binary32>(__aeabi_fmul, kHostMul, std::span(kBoundaryF32)));
}

TEST(FloatMultiply, RandomPairsMatchHost) {
  // The fixed seed makes a build draw the same pairs on every run, so a mismatch can be
  // reproduced.
  RandomOperands<Binary32> operands(0xf3a132);
  EXPECT_EQ(0, mismatchesOnRandomPairs<Binary32>(__aeabi_fmul, kHostMul, [&] { return operands.productPair(); }));
}

}  // namespace
