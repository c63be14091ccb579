// The argument and result routines called on the board: widening of char and short
// parameters, 32- and 16-bit wrap, floating point, the switch, the recursion and
// the conditionally executed instructions (records by value: record_routines_test).
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <climits>
#include <string>
#include <vector>

#include <fmt/ranges.h>

#include "routine_calls.hpp"

namespace {

using namespace showcase_test;
using simboard::StopKind;

constexpr int kR0 = 0, kR1 = 1, kR2 = 2;

class ArgumentRoutinesTest : public BootedBoardTest {};

TEST_F(ArgumentRoutinesTest, ConstantResults) {
  EXPECT_EQ(5, call_int(b(), "func3"));
  EXPECT_EQ(55, call_int(b(), "func24"));
  EXPECT_EQ(12345678, call_int(b(), "func25"));
  const std::uint32_t x1 = address_of(b(), "func26::x1");
  EXPECT_EQ(x1, call(b(), "func26").r0);
  EXPECT_EQ(x1, call(b(), "func26").r0);  // the same buffer on every call
  const auto text = b().ram().bytes(x1, 11);
  EXPECT_EQ(std::string("Babel Fish", 11), std::string(text.begin(), text.end()));
}

struct Func5Row {
  std::int32_t result;
  std::int32_t a;
  std::uint32_t b;  // a char: 0 to 255
  std::int32_t c;
};

// Plan: main's arguments, a char above 127 (no sign), a zero product, the sum wrapping.
constexpr Func5Row kFunc5[] = {
    {11, 5, 2, 3},
    {510, 0, 255, 2},
    {1, 1, 0, 123},
    {INT_MIN, INT_MAX, 1, 1},
    {-255, 0, 255, -1},  // a signed char would give 1
};

TEST_F(ArgumentRoutinesTest, Func5MultipliesAnUnsignedCharAndAdds) {
  for (const Func5Row& row : kFunc5) {
    SCOPED_TRACE(fmt::format("{}, {}, {}", row.a, row.b, row.c));
    EXPECT_EQ(row.result, call_int(b(), "func5", {word(row.a), row.b, word(row.c)}));
  }
}

struct WidthRow {
  const char* routine;
  std::vector<std::int32_t> args;  // already converted to the parameter types
  std::int32_t result;
};

// Plan: main's arguments for every routine; a char of 255 and 128 (no sign); the
// short extremes (sign kept); products that wrap at 32 bits, with a long or a short
// operand in each position; a short product that does not wrap.
const WidthRow kWidths[] = {
    {"func14", {55}, 110},
    {"func14", {255}, 510},
    {"func14", {128}, 256},
    {"func15", {55}, 110},
    {"func15", {-32768}, -65536},
    {"func15", {32767}, 65534},
    {"func16", {55}, 110},
    {"func16", {1073741824}, INT_MIN},
    {"func16", {INT_MAX}, -2},
    {"func17", {44, 55}, 2420},
    {"func17", {-32768, -32768}, 1073741824},
    {"func17", {-1, 32767}, -32767},
    {"func18", {44, 55}, 2420},
    {"func18", {-32768, 65536}, INT_MIN},
    {"func18", {-2, INT_MAX}, 2},
    {"func19", {44, 55}, 2420},
    {"func19", {65536, -32768}, INT_MIN},
    {"func20", {33, 44, 55}, 79860},
    {"func20", {-32768, -32768, 2}, INT_MIN},
    {"func20", {-32768, -32768, -32768}, 0},
    {"func21", {33, 44, 55}, 79860},
    {"func21", {65536, 256, 256}, 0},
    {"func21", {INT_MIN, -1, 1}, INT_MIN},
    {"func22", {33, 44, 55}, 79860},
    {"func22", {-32768, 65536, -1}, INT_MIN},
    {"func23", {33, 44, 55}, 79860},
    {"func23", {-32768, -32768, 4}, 0},
    {"func23", {-1, -1, INT_MIN}, INT_MIN},
};

TEST_F(ArgumentRoutinesTest, ArgumentWidthsAndWrap) {
  for (const WidthRow& row : kWidths) {
    SCOPED_TRACE(fmt::format("{}({})", row.routine, fmt::join(row.args, ", ")));
    std::vector<std::uint32_t> regs(row.args.begin(), row.args.end());
    const auto result = b().call(row.routine, regs);
    ASSERT_TRUE(result.has_value()) << result.error().detail;
    EXPECT_EQ(row.result, static_cast<std::int32_t>(result->r0));
  }
}

struct SwitchRow {
  std::int32_t x;
  std::int32_t result;
};

// Plan: every case, the value without a case between them, the values just outside
// the case range and far outside it on both sides (a table jump must bound both).
constexpr SwitchRow kSwitch[] = {
    {1, 16},
    {2, 4},
    {3, 0},
    {4, 100},
    {5, 5},
    {6, 12},
    {0, 0},
    {7, 7},
    {-3, -3},
    {INT_MIN, INT_MIN},
    {INT_MAX, INT_MAX},
};

TEST_F(ArgumentRoutinesTest, Func11Switch) {
  for (const SwitchRow& row : kSwitch) {
    SCOPED_TRACE(row.x);
    EXPECT_EQ(row.result, call_int(b(), "func11", {word(row.x)}));
  }
}

TEST_F(ArgumentRoutinesTest, Func12WritesOneIntoTheFirstCharOnly) {
  const std::uint32_t array = b().scratch_address();
  b().ram().write32(array, 0x09090909);
  call(b(), "func12", {array});
  EXPECT_EQ(0x01090909u, b().ram().read32(array));
}

struct RecursionRow {
  std::int32_t a, c, e;
  std::int32_t result;
};

// Plan: main's arguments (four activations), one inner call, e at and below zero
// (no inner call; the most negative e shows the comparison is signed), sums and
// products that wrap.
constexpr RecursionRow kRecursion[] = {
    {1, 2, 3, 13583},
    {0, 0, 1, 9},
    {1, 2, -1, 7},
    {0, 0, 0, 0},
    {0, 0, INT_MIN, INT_MIN},  // f = INT_MIN * INT_MIN wraps to 0
    {INT_MAX, 0, 0, 2},        // d = INT_MAX + INT_MAX wraps to -2, f = -2 * INT_MAX to 2
};

TEST_F(ArgumentRoutinesTest, Func13Results) {
  for (const RecursionRow& row : kRecursion) {
    SCOPED_TRACE(fmt::format("{}, {}, {}", row.a, row.c, row.e));
    EXPECT_EQ(row.result, call_int(b(), "func13", {word(row.a), word(row.c), word(row.e)}));
  }
}

// main's func13(1, 2, 3) enters four activations, each with the arguments its caller
// computed, and no fifth.
TEST_F(ArgumentRoutinesTest, Func13RecursesOncePerStepOfE) {
  struct Activation {
    std::int32_t a, c, e;
  };
  constexpr Activation kActivations[] = {{1, 2, 3}, {6, 7, 2}, {15, 21, 1}, {37, 52, 0}};
  for (const Activation& row : kActivations) {
    SCOPED_TRACE(row.e);
    ASSERT_EQ(StopKind::Limit, b().run_to("func13").stop.kind);
    EXPECT_EQ(0u, b().probes().passes());
    EXPECT_EQ(word(row.a), b().core(0).reg(kR0));
    EXPECT_EQ(word(row.c), b().core(0).reg(kR1));
    EXPECT_EQ(word(row.e), b().core(0).reg(kR2));
  }
  ASSERT_EQ(StopKind::Limit, b().run_to("func13").stop.kind);
  EXPECT_EQ(1u, b().probes().passes());  // the next entry belongs to the next pass
  EXPECT_EQ(1u, b().core(0).reg(kR0));
}

// An ARM double travels in two registers, the word with sign and exponent first.
std::array<std::uint32_t, 2> double_words(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  return {static_cast<std::uint32_t>(bits >> 32), static_cast<std::uint32_t>(bits)};
}

struct ProductRow {
  double a, b;
};

// Plan: main's arguments; operands whose low words are not zero (a swapped pair of
// words shows) and a negative one.
constexpr ProductRow kProducts[] = {{2.0, 3.0}, {1.6, 3.0}, {-0.1, 7.25}};

TEST_F(ArgumentRoutinesTest, Func6MultipliesFloatsAndLeavesVfloatAt1_6) {
  for (const ProductRow& row : kProducts) {
    SCOPED_TRACE(fmt::format("{} * {}", row.a, row.b));
    const auto a = static_cast<float>(row.a), b_ = static_cast<float>(row.b);
    set32(b(), "vfloat", 0x7fc00000);  // whatever it held before
    const auto result = call(b(), "func6", {std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b_)});
    EXPECT_EQ(std::bit_cast<std::uint32_t>(a * b_), result.r0);
    EXPECT_EQ(0x3fcccccdu, u32(b(), "vfloat"));
  }
}

TEST_F(ArgumentRoutinesTest, Func7MultipliesDoublesAndLeavesVdoubleAt1_6) {
  for (const ProductRow& row : kProducts) {
    SCOPED_TRACE(fmt::format("{} * {}", row.a, row.b));
    const auto [a_high, a_low] = double_words(row.a);
    const auto [b_high, b_low] = double_words(row.b);
    b().ram().write64(b().address_of("vdouble"), 0x7ff8000000000000);
    const auto result = call(b(), "func7", {a_high, a_low, b_high, b_low});
    const auto product = double_words(row.a * row.b);
    EXPECT_EQ(product[0], result.r0);
    EXPECT_EQ(product[1], result.r1);
    EXPECT_EQ(0x3ff999999999999Au, b().ram().read64(b().address_of("vdouble")));
  }
}

struct CondRow {
  std::int32_t arg1, arg2;
  std::int32_t result;
};

// Plan: equal arguments (the eq path), main's second pair, a negative difference,
// an odd negative sum (the shift rounds toward minus infinity), a product that
// wraps to 0, a large negative sum (the shift keeps the sign).
constexpr CondRow kCond[] = {
    {14, 14, 0},
    {INT_MIN, INT_MIN, 0},
    {78, 55, 918},
    {0, 5, 21},
    {1, 46, -2},
    {65536, 0, 21},
    {0x40000000, 0x40000001, -536870891},
};

TEST_F(ArgumentRoutinesTest, TestCondInstr) {
  for (const CondRow& row : kCond) {
    SCOPED_TRACE(fmt::format("{}, {}", row.arg1, row.arg2));
    EXPECT_EQ(row.result, call_int(b(), "test_cond_instr", {word(row.arg1), word(row.arg2)}));
  }
}

}  // namespace
