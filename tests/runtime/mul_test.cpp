// Double and float multiplication against the host FPU, bit for bit: one test
// for both formats.
#include "aeabi.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "boundary_operands.hpp"
#include "host_comparison.hpp"
#include "random_operands.hpp"

namespace {

using namespace runtime_test;

// A format with its multiplication, its boundary operands and its random seed.
struct DoubleMultiply : Binary64 {
  // The format is inherited from Binary64, so Bits is the same type in both and this pointer is
  // also a BinaryRoutine<DoubleMultiply>, as the tests below require.
  static constexpr BinaryRoutine<Binary64> kOurs = __aeabi_dmul;
  static constexpr std::span<const Bits> kBoundary = kBoundaryF64;
  static constexpr std::uint64_t kSeed = 0x3a164;
  static constexpr const char* kName = "dmul";
};

struct FloatMultiply : Binary32 {
  static constexpr BinaryRoutine<Binary32> kOurs = __aeabi_fmul;
  static constexpr std::span<const Bits> kBoundary = kBoundaryF32;
  static constexpr std::uint64_t kSeed = 0xf3a132;
  static constexpr const char* kName = "fmul";
};

// Empty, but typed tests need a fixture template; each test body sees the format as TypeParam.
template <class M>
class Multiply : public testing::Test {};

// GoogleTest calls GetName for each type and puts the result in the suite name, giving
// Multiply/dmul and Multiply/fmul instead of Multiply/0 and Multiply/1.
struct RoutineName {
  template <class M>
  static std::string GetName(int) {
    return M::kName;
  }
};

using Formats = testing::Types<DoubleMultiply, FloatMultiply>;
TYPED_TEST_SUITE(Multiply, Formats, RoutineName);

// Generic, so that two floats are multiplied as floats and two doubles as doubles.
constexpr auto kHostMul = [](auto a, auto b) { return a * b; };

TYPED_TEST(Multiply, EveryPairOfSpecialValuesMatchesHost) {
  EXPECT_EQ(0, mismatchesOnEveryPair<TypeParam>(TypeParam::kOurs, kHostMul, TypeParam::kBoundary));
}

TYPED_TEST(Multiply, RandomPairsMatchHost) {
  RandomOperands<TypeParam> operands(TypeParam::kSeed);
  EXPECT_EQ(0, mismatchesOnRandomPairs<TypeParam>(TypeParam::kOurs, kHostMul, [&] { return operands.productPair(); }));
}

}  // namespace
