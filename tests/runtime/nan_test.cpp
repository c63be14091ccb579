// Which NaN comes out. The host FPU checks only that some quiet NaN does; these
// rows fix our choice: a signalling NaN operand first, then the first NaN operand,
// quieted with its payload; invalid operations give the default NaN.
#include "aeabi.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct NaNCaseF64 {
  const char* what;
  // Held per row, so that one table can mix addition, subtraction and multiplication.
  std::uint64_t (*routine)(std::uint64_t, std::uint64_t);
  std::uint64_t a;
  std::uint64_t b;
  std::uint64_t result;
};

constexpr std::uint64_t kOne = 0x3FF0000000000000;
constexpr std::uint64_t kInf = 0x7FF0000000000000;
constexpr std::uint64_t kQuiet = 0x7FF8000000000123;
// Sign set and quiet bit clear; the payload 0x456 differs from the 0x123 of kQuiet, so the result
// shows which operand was passed on.
constexpr std::uint64_t kSignalling = 0xFFF0000000000456;
constexpr std::uint64_t kSignallingQuieted = 0xFFF8000000000456;
// Its sign is fixed and does not follow the operands: -0 * inf would be negative by the sign rule
// for products, yet the row expects this positive pattern.
constexpr std::uint64_t kDefault = 0x7FF8000000000000;

// The mixed rows put the signalling NaN on each side of an addition, so a routine that simply
// takes the first NaN fails on quiet + signalling.
constexpr NaNCaseF64 kNaNCasesF64[] = {
    {"quiet + number", __aeabi_dadd, kQuiet, kOne, kQuiet},
    {"number + quiet", __aeabi_dadd, kOne, kQuiet, kQuiet},
    {"signalling + number", __aeabi_dadd, kSignalling, kOne, kSignallingQuieted},
    {"quiet + signalling", __aeabi_dadd, kQuiet, kSignalling, kSignallingQuieted},
    {"signalling + quiet", __aeabi_dadd, kSignalling, kQuiet, kSignallingQuieted},
    {"quiet - quiet", __aeabi_dsub, kQuiet, 0xFFF8000000000789, kQuiet},
    {"number - signalling", __aeabi_dsub, kOne, kSignalling, kSignallingQuieted},
    {"inf - inf", __aeabi_dsub, kInf, kInf, kDefault},
    {"inf + -inf", __aeabi_dadd, kInf, kInf | 0x8000000000000000, kDefault},
    {"quiet * number", __aeabi_dmul, kQuiet, kOne, kQuiet},
    {"number * signalling", __aeabi_dmul, kOne, kSignalling, kSignallingQuieted},
    {"quiet * signalling", __aeabi_dmul, kQuiet, kSignalling, kSignallingQuieted},
    {"inf * 0", __aeabi_dmul, kInf, 0, kDefault},
    {"-0 * inf", __aeabi_dmul, 0x8000000000000000, kInf, kDefault},
};

TEST(NaNResult, DoubleRoutinesPropagateThePayload) {
  for (const NaNCaseF64& row : kNaNCasesF64) {
    SCOPED_TRACE(row.what);
    // Compared as integers, since a NaN held as a double is unequal even to itself.
    EXPECT_EQ(row.result, row.routine(row.a, row.b));
  }
}

// No routine member here, as the rows all go to __aeabi_fmul.
struct NaNCaseF32 {
  const char* what;
  std::uint32_t a;
  std::uint32_t b;
  std::uint32_t result;
};

// Quieting sets 0x00400000, the top bit of the 23-bit fraction: 0xFF800456 becomes 0xFFC00456,
// sign and payload kept.
constexpr NaNCaseF32 kNaNCasesF32[] = {
    {"quiet * number", 0x7FC00123, 0x3F800000, 0x7FC00123},
    {"number * signalling", 0x3F800000, 0xFF800456, 0xFFC00456},
    {"quiet * signalling", 0x7FC00123, 0xFF800456, 0xFFC00456},
    {"inf * 0", 0x7F800000, 0x00000000, 0x7FC00000},
};

TEST(NaNResult, FloatMultiplyPropagatesThePayload) {
  for (const NaNCaseF32& row : kNaNCasesF32) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.result, __aeabi_fmul(row.a, row.b));
  }
}

}  // namespace
