// The routines with an assembly fast path, as built for the target, run on Unicorn
// (ARMv4T, big-endian) and compared bit for bit with the host FPU, and, for NaN
// results, with the host build of the same routine, whose choice of NaN the NaN
// tests fix.
#include "aeabi.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "boundary_operands.hpp"
#include "elf_program.hpp"
#include "host_comparison.hpp"
#include "random_operands.hpp"
#include "target_cpu.hpp"

namespace {

using namespace runtime_test;

struct DoubleMultiply : Binary64 {
  static constexpr const char* kRoutine = "__aeabi_dmul";
  static constexpr BinaryRoutine<Binary64> kHostBuild = __aeabi_dmul;
  static constexpr std::span<const Bits> kBoundary = kBoundaryF64;
  static constexpr std::uint64_t kSeed = 0x73a164;
  static constexpr const char* kName = "dmul";
  // High word first: the target is big-endian.
  static std::array<std::uint32_t, 4> arguments(Bits a, Bits b) {
    return {static_cast<std::uint32_t>(a >> 32), static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b >> 32),
            static_cast<std::uint32_t>(b)};
  }
  static Bits result(const bench::CallResult& call) { return static_cast<Bits>(call.r0) << 32 | call.r1; }
};

struct FloatMultiply : Binary32 {
  static constexpr const char* kRoutine = "__aeabi_fmul";
  static constexpr BinaryRoutine<Binary32> kHostBuild = __aeabi_fmul;
  static constexpr std::span<const Bits> kBoundary = kBoundaryF32;
  static constexpr std::uint64_t kSeed = 0x7f3a132;
  static constexpr const char* kName = "fmul";
  static std::array<std::uint32_t, 4> arguments(Bits a, Bits b) { return {a, b, 0, 0}; }
  static Bits result(const bench::CallResult& call) { return call.r0; }
};

struct RoutineName {
  template <class M>
  static std::string GetName(int) {
    return M::kName;
  }
};

// The target program and its routine, loaded once for all of a routine's tests.
template <class R>
class TargetRoutine : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto program = bench::ElfProgram::read(RUNTIME_TARGET_ELF);
    ASSERT_TRUE(program) << program.error();
    const auto address = program->symbol(R::kRoutine);
    ASSERT_TRUE(address) << R::kRoutine;
    auto cpu = bench::TargetCpu::create(*program, bench::Measuring::kOff);
    ASSERT_TRUE(cpu) << cpu.error();
    cpu_ = std::move(*cpu);
    address_ = *address;
  }
  static void TearDownTestSuite() { cpu_.reset(); }

  // Records a, b as a mismatch where the target's result is not the host FPU's,
  // or, being a NaN, not the host build's NaN.
  void compare(MismatchLog& log, typename R::Bits a, typename R::Bits b) {
    using Float = typename R::Float;
    const auto expected = toBits<R>(static_cast<Float>(toFloat<R>(a) * toFloat<R>(b)));
    const auto call = cpu_->call(address_, R::arguments(a, b));
    ASSERT_TRUE(call) << call.error();
    const auto actual = R::result(*call);
    const bool match = matchesHost<R>(expected, actual) && (!isNaN<R>(actual) || actual == R::kHostBuild(a, b));
    log.record(match, a, b, expected, actual);
  }

 private:
  static inline std::unique_ptr<bench::TargetCpu> cpu_;
  static inline std::uint32_t address_ = 0;
};

using Routines = testing::Types<DoubleMultiply, FloatMultiply>;
TYPED_TEST_SUITE(TargetRoutine, Routines, RoutineName);

TYPED_TEST(TargetRoutine, EveryPairOfSpecialValuesMatchesHost) {
  MismatchLog log;
  for (const auto a : TypeParam::kBoundary) {
    for (const auto b : TypeParam::kBoundary) {
      this->compare(log, a, b);
    }
  }
  EXPECT_EQ(0, log.count());
}

TYPED_TEST(TargetRoutine, RandomPairsMatchHost) {
  RandomOperands<TypeParam> operands(TypeParam::kSeed);
  MismatchLog log;
  for (int i = 0; i < kRandomPairs; ++i) {
    const auto [a, b] = operands.productPair();
    this->compare(log, a, b);
  }
  EXPECT_EQ(0, log.count());
}

}  // namespace
