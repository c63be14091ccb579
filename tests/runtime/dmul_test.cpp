// Double multiplication against the host FPU, bit for bit.
#include "aeabi.hpp"

#include <gtest/gtest.h>

#include "host_comparison.hpp"
#include "random_operands.hpp"
#include "boundary_operands.hpp"

namespace {

using namespace runtime_test;

// Multiplies the same operands with __aeabi_dmul and with the host's *, over pairs from
// kBoundaryF64 and over random pairs from productPair, and requires a count of zero mismatches
// from each run.
constexpr auto kHostMul = [](double a, double b) { return a * b; };

TEST(DoubleMultiply, EveryPairOfSpecialValuesMatchesHost) {
  EXPECT_EQ(0, mismatchesOnEveryPair<Binary64>(__aeabi_dmul, kHostMul, std::span(kBoundaryF64)));
}

TEST(DoubleMultiply, RandomPairsMatchHost) {
  RandomOperands<Binary64> operands(0x3a164);
  EXPECT_EQ(0, mismatchesOnRandomPairs<Binary64>(__aeabi_dmul, kHostMul, [&] { return operands.productPair(); }));
}

}  // namespace
