// The run-time routines as the image runs them, built for the target and run on
// Unicorn (ARMv4T, big-endian): held to the written-down expected results, and
// compared bit for bit, on the same pairs, with their reference models (the C++
// routines built for the host, which the image does not run) and with the host
// FPU.
#include "aeabi.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "boundary_operands.hpp"
#include "division_cases.hpp"
#include "expect_results.hpp"
#include "host_comparison.hpp"
#include "program_core.hpp"
#include "random_operands.hpp"

namespace {

using namespace runtime_test;

// A double routine's registers: high word first, the target being big-endian.
struct DoubleRegisters : Binary64 {
  static constexpr std::span<const Bits> kBoundary = kBoundaryF64;
  static std::array<std::uint32_t, 4> arguments(Bits a, Bits b) {
    return {static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b >> 32),
            static_cast<std::uint32_t>(b)};
  }
  static Bits result(const simboard::CallResult& call) { return static_cast<Bits>(call.r0) << 32 | call.r1; }
};

struct DoubleAdd : DoubleRegisters {
  static constexpr const char* kRoutine = "__aeabi_dadd";
  static constexpr const char* kName = "dadd";
  static constexpr BinaryRoutine<Binary64> kReference = __aeabi_dadd;
  static constexpr std::span<const ExpectedResult<Bits>> kResults = kDaddResults;
  static constexpr std::uint64_t kSeed = 0x7add64;
  static double host(double a, double b) { return a + b; }
  static auto draw(auto& operands) { return operands.sumPair(); }
};

struct DoubleSubtract : DoubleRegisters {
  static constexpr const char* kRoutine = "__aeabi_dsub";
  static constexpr const char* kName = "dsub";
  static constexpr BinaryRoutine<Binary64> kReference = __aeabi_dsub;
  static constexpr std::span<const ExpectedResult<Bits>> kResults = kDsubResults;
  static constexpr std::uint64_t kSeed = 0x75ab64;
  static double host(double a, double b) { return a - b; }
  static auto draw(auto& operands) { return operands.sumPair(); }
};

struct DoubleMultiply : DoubleRegisters {
  static constexpr const char* kRoutine = "__aeabi_dmul";
  static constexpr const char* kName = "dmul";
  static constexpr BinaryRoutine<Binary64> kReference = __aeabi_dmul;
  static constexpr std::span<const ExpectedResult<Bits>> kResults = kDmulResults;
  static constexpr std::uint64_t kSeed = 0x73a164;
  static double host(double a, double b) { return a * b; }
  static auto draw(auto& operands) { return operands.productPair(); }
};

struct FloatMultiply : Binary32 {
  static constexpr const char* kRoutine = "__aeabi_fmul";
  static constexpr const char* kName = "fmul";
  static constexpr BinaryRoutine<Binary32> kReference = __aeabi_fmul;
  static constexpr std::span<const ExpectedResult<Bits>> kResults = kFmulResults;
  static constexpr std::span<const Bits> kBoundary = kBoundaryF32;
  static constexpr std::uint64_t kSeed = 0x7f3a132;
  static float host(float a, float b) { return a * b; }
  static auto draw(auto& operands) { return operands.productPair(); }
  static std::array<std::uint32_t, 4> arguments(Bits a, Bits b) { return {a, b, 0, 0}; }
  static Bits result(const simboard::CallResult& call) { return call.r0; }
};

struct RoutineName {
  template <class M>
  static std::string GetName(int) {
    return M::kName;
  }
};

// The target program on one core, loaded once for all tests.
class TargetProgram {
 public:
  static TargetProgram& get() {
    static TargetProgram program;
    return program;
  }

  // The routine's r0 and r1 after a call with these argument registers.
  simboard::CallResult call(const char* routine, const std::array<std::uint32_t, 4>& args) {
    if (!cpu_) {
      ADD_FAILURE() << error_;
      return {};
    }
    const auto address = cpu_->address_of(routine);
    if (!address) {
      ADD_FAILURE() << routine << " is not in the program";
      return {};
    }
    auto run = cpu_->call(*address, args);
    if (!run) {
      ADD_FAILURE() << routine << ": " << run.error();
      return {};
    }
    return run->result;
  }

 private:
  TargetProgram() {
    auto cpu = showcase_test::ProgramCore::open(RUNTIME_TARGET_ELF);
    if (!cpu) {
      error_ = cpu.error();
      return;
    }
    cpu_ = std::move(*cpu);
  }

  std::unique_ptr<showcase_test::ProgramCore> cpu_;
  std::string error_;
};

template <class R>
class TargetRoutine : public testing::Test {
 protected:
  static typename R::Bits target(typename R::Bits a, typename R::Bits b) {
    return R::result(TargetProgram::get().call(R::kRoutine, R::arguments(a, b)));
  }

  // Records a, b as a mismatch where the target's result is not the reference
  // model's, or not the host FPU's (any quiet NaN matching a NaN).
  static void compare(MismatchLog& log, typename R::Bits a, typename R::Bits b) {
    const auto expected = toBits<R>(R::host(toFloat<R>(a), toFloat<R>(b)));
    const auto actual = target(a, b);
    const auto reference = R::kReference(a, b);
    const bool match = matchesHost<R>(expected, actual) && actual == reference;
    log.record(match, a, b, isNaN<R>(expected) ? reference : expected, actual);
  }
};

using Routines = testing::Types<DoubleAdd, DoubleSubtract, DoubleMultiply, FloatMultiply>;
TYPED_TEST_SUITE(TargetRoutine, Routines, RoutineName);

TYPED_TEST(TargetRoutine, ExpectedResults) {
  expectResults<typename TypeParam::Bits>(TypeParam::kResults, TestFixture::target);
}

TYPED_TEST(TargetRoutine, EveryPairOfSpecialValuesMatchesHost) {
  MismatchLog log;
  for (const auto a : TypeParam::kBoundary) {
    for (const auto b : TypeParam::kBoundary) {
      TestFixture::compare(log, a, b);
    }
  }
  EXPECT_EQ(0, log.count());
}

TYPED_TEST(TargetRoutine, RandomPairsMatchHost) {
  RandomOperands<TypeParam> operands(TypeParam::kSeed);
  MismatchLog log;
  for (int i = 0; i < kRandomPairs; ++i) {
    const auto [a, b] = TypeParam::draw(operands);
    TestFixture::compare(log, a, b);
  }
  EXPECT_EQ(0, log.count());
}

// The target's quotient and remainder on the edge-case table, and on random
// pairs against the reference models and the host's `/` and `%`.
TEST(TargetIntegerDivision, TableOfEdgeCases) {
  for (const Division& row : kDivisions) {
    SCOPED_TRACE(testing::Message() << row.n << " / " << row.d);
    const std::array<std::uint32_t, 4> args = {static_cast<std::uint32_t>(row.n), static_cast<std::uint32_t>(row.d), 0, 0};
    EXPECT_EQ(row.quot, static_cast<std::int32_t>(TargetProgram::get().call("__aeabi_idiv", args).r0));
    const simboard::CallResult both = TargetProgram::get().call("__aeabi_idivmod", args);
    EXPECT_EQ(row.quot, static_cast<std::int32_t>(both.r0));
    EXPECT_EQ(row.rem, static_cast<std::int32_t>(both.r1));
  }
}

TEST(TargetIntegerDivision, RandomPairsMatchHost) {
  std::mt19937_64 rng(0x71d1f);
  int mismatches = 0;
  for (int i = 0; i < kRandomPairs && mismatches < 10; ++i) {
    const std::int32_t n = randomOperand(rng);
    const std::int32_t d = randomOperand(rng);
    const std::array<std::uint32_t, 4> args = {static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(d), 0, 0};
    const auto quot = static_cast<std::int32_t>(TargetProgram::get().call("__aeabi_idiv", args).r0);
    const simboard::CallResult both = TargetProgram::get().call("__aeabi_idivmod", args);
    const std::uint64_t reference = __aeabi_idivmod(n, d);
    const bool matchesReference = quot == __aeabi_idiv(n, d) && both.r0 == static_cast<std::uint32_t>(reference >> 32) &&
                                  both.r1 == static_cast<std::uint32_t>(reference);
    // A zero divisor and INT_MIN / -1 are undefined on the host; the table covers them.
    const bool hostDefined = d != 0 && !(n == INT_MIN && d == -1);
    const bool matchesHost = !hostDefined || (quot == n / d && static_cast<std::int32_t>(both.r0) == n / d &&
                                              static_cast<std::int32_t>(both.r1) == n % d);
    if (!matchesReference || !matchesHost) {
      ++mismatches;
      ADD_FAILURE() << n << " / " << d;
    }
  }
  EXPECT_EQ(0, mismatches);
}

TEST(TargetIntToDouble, TableOfValues) {
  for (const Conversion& row : kI2dResults) {
    SCOPED_TRACE(row.value);
    const simboard::CallResult call = TargetProgram::get().call("__aeabi_i2d", {static_cast<std::uint32_t>(row.value), 0, 0, 0});
    EXPECT_EQ(row.bits, static_cast<std::uint64_t>(call.r0) << 32 | call.r1);
  }
}

// Every int converts exactly; the target's conversion of each drawn value (every
// bit length equally often) and of 0 against the reference model's and the host's.
TEST(TargetIntToDouble, RandomValuesMatchHost) {
  std::mt19937_64 rng(0x712d);
  MismatchLog log;
  for (int i = 0; i < kRandomPairs; ++i) {
    const std::uint64_t bits = rng();
    const auto value = i == 0 ? 0 : static_cast<std::int32_t>(static_cast<std::uint32_t>(bits) >> (bits >> 59));
    const simboard::CallResult call = TargetProgram::get().call("__aeabi_i2d", {static_cast<std::uint32_t>(value), 0, 0, 0});
    const std::uint64_t actual = static_cast<std::uint64_t>(call.r0) << 32 | call.r1;
    const std::uint64_t expected = toBits<Binary64>(static_cast<double>(value));
    log.record(expected == actual && actual == __aeabi_i2d(value), value, 0, expected, actual);
  }
  EXPECT_EQ(0, log.count());
}

// The six comparisons, C++ built for the target, on the comparison matrix.
TEST(TargetComparison, Matrix) {
  expectCompareMatrix([](const char* routine, std::uint64_t a, std::uint64_t b) {
    return static_cast<int>(TargetProgram::get().call(routine, DoubleRegisters::arguments(a, b)).r0);
  });
}

}  // namespace
