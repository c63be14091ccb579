// The storage-class and scope routines called on the board with chosen values of
// the statics and showcase variables they read: wrap at each width, the signed
// comparison of func2, the statics of func9 and the register locals of func10.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <vector>

#include "routine_calls.hpp"

namespace {

using namespace showcase_test;

class StorageClassTest : public BootedBoardTest {
 protected:
  double vdouble() { return std::bit_cast<double>(b().ram().read64(b().address_of("vdouble"))); }
  void set_vdouble(double value) { b().ram().write64(b().address_of("vdouble"), std::bit_cast<std::uint64_t>(value)); }
};

TEST_F(StorageClassTest, Func1AddsOneWithWrap) {
  constexpr std::int32_t kValues[] = {0, -1, INT_MAX};
  const std::uint32_t at = b().scratch_address();
  for (const std::int32_t value : kValues) {
    SCOPED_TRACE(value);
    b().ram().write32(at, word(value));
    call(b(), "func1", {at});
    EXPECT_EQ(word(value) + 1, b().ram().read32(at));
  }
}

struct Func2Row {
  std::int32_t fstatic, mstatic1, mcount;               // before
  std::int32_t fstatic_after, fstatic2, mstatic1_after;
};

// Plan: the first and second loop pass; mcount on both sides of 500 and negative
// (the comparison is signed); fstatic at the largest int (the sums wrap).
constexpr Func2Row kFunc2[] = {
    {44, 12, 1, 517, 1034, 472},
    {44, 12, 499, 517, 1034, 472},
    {44, 12, 500, 517, 1035, 472},
    {44, 12, -5, 517, 1034, 472},
    {44, 12, INT_MIN, 517, 1034, 472},
    {44, 12, INT_MAX, 517, 1035, 472},
    {517, 12, 2, 5720, 11440, 5202},
    {INT_MAX, 0, 1, -2147483638, 20, 10},
};

TEST_F(StorageClassTest, Func2) {
  for (const Func2Row& row : kFunc2) {
    SCOPED_TRACE(fmt::format("fstatic {}, mstatic1 {}, mcount {}", row.fstatic, row.mstatic1, row.mcount));
    set32(b(), "func2::fstatic", word(row.fstatic));
    set32(b(), "func2::fstatic2", 0xdeadbeef);
    set32(b(), "mstatic1", word(row.mstatic1));
    set32(b(), "mcount", word(row.mcount));
    call(b(), "func2");
    EXPECT_EQ(row.fstatic_after, s32(b(), "func2::fstatic"));
    EXPECT_EQ(row.fstatic2, s32(b(), "func2::fstatic2"));
    EXPECT_EQ(row.mstatic1_after, s32(b(), "mstatic1"));
    EXPECT_EQ(row.mcount, s32(b(), "mcount"));
  }
}

struct Func2aRow {
  std::int32_t mstatic1;
  std::uint8_t vchar, vchar_after;
};

// Plan: the first pass's 472; a low byte of 255 (autovar wraps to 0) from a
// positive and a negative mstatic1; a low byte of 0; vchar wrapping at 8 bits.
constexpr Func2aRow kFunc2a[] = {
    {472, 0, 122},
    {255, 7, 7},
    {-1, 7, 7},
    {0, 0, 10},
    {256, 0, 10},
    {472, 200, 66},
};

TEST_F(StorageClassTest, Func2aWorksInEightBits) {
  for (const Func2aRow& row : kFunc2a) {
    SCOPED_TRACE(fmt::format("mstatic1 {}, vchar {}", row.mstatic1, row.vchar));
    set32(b(), "mstatic1", word(row.mstatic1));
    b().ram().write8(b().address_of("vchar"), row.vchar);
    call(b(), "func2a");
    EXPECT_EQ(row.vchar_after, u8(b(), "vchar"));
  }
}

struct VlongRow {
  std::int32_t mstatic1, vlong, vlong_after;
};

// Plan: 472; the largest int (autovar wraps, the products sum to a multiple of
// 2^32); -1 (autovar 0); vlong wrapping.
constexpr VlongRow kFunc2b[] = {
    {472, 0, 4730},
    {472, 4730, 9460},
    {INT_MAX, 5, 5},
    {-1, 0, 0},
    {0, INT_MAX, -2147483639},
};

TEST_F(StorageClassTest, Func2bWorksInThirtyTwoBits) {
  for (const VlongRow& row : kFunc2b) {
    SCOPED_TRACE(fmt::format("mstatic1 {}, vlong {}", row.mstatic1, row.vlong));
    set32(b(), "mstatic1", word(row.mstatic1));
    set32(b(), "vlong", word(row.vlong));
    call(b(), "func2b");
    EXPECT_EQ(row.vlong_after, s32(b(), "vlong"));
  }
}

// Plan: 472; 32767 (autovar wraps to -32768); a low half read as negative; 65535
// (autovar wraps to 0); 65536 (low half 0).
constexpr VlongRow kFunc2d[] = {
    {472, 0, 4730},
    {32767, 0, -327680},
    {57232, 0, -83030},
    {65535, 0, 0},
    {65536, 0, 10},
    {-1, 7, 7},
};

TEST_F(StorageClassTest, Func2dWorksInSixteenBitsAndWritesVlong) {
  for (const VlongRow& row : kFunc2d) {
    SCOPED_TRACE(fmt::format("mstatic1 {}, vlong {}", row.mstatic1, row.vlong));
    set32(b(), "mstatic1", word(row.mstatic1));
    set32(b(), "vlong", word(row.vlong));
    call(b(), "func2d");
    EXPECT_EQ(row.vlong_after, s32(b(), "vlong"));
    EXPECT_EQ(0, s16(b(), "vshort"));
  }
}

struct Func2cRow {
  std::int32_t mstatic1;
  double vdouble, vdouble_after;
};

// Plan: 472; the largest and smallest int (exact in double, no wrap).
constexpr Func2cRow kFunc2c[] = {
    {472, 1.0, 4731.0},
    {INT_MAX, 0.0, 21474836480.0},
    {INT_MIN, 0.5, -21474836470.0 + 0.5},
};

TEST_F(StorageClassTest, Func2cWorksInDouble) {
  for (const Func2cRow& row : kFunc2c) {
    SCOPED_TRACE(fmt::format("mstatic1 {}, vdouble {}", row.mstatic1, row.vdouble));
    set32(b(), "mstatic1", word(row.mstatic1));
    set_vdouble(row.vdouble);
    call(b(), "func2c");
    EXPECT_EQ(row.vdouble_after, vdouble());
  }
}

TEST_F(StorageClassTest, Func9ReturnsStat1AndCountsBothStatics) {
  const std::uint32_t stat1 = address_of(b(), "func9::stat1");
  for (std::int32_t calls = 1; calls <= 3; ++calls) {
    SCOPED_TRACE(calls);
    EXPECT_EQ(stat1, call(b(), "func9").r0);
    EXPECT_EQ(calls, s32(b(), "func9::stat1"));
    EXPECT_EQ(calls, s32(b(), "func9::stat2"));
  }
  // Values a debugger left are the base of the next increment, wrapping.
  set32(b(), "func9::stat1", word(INT_MAX));
  set32(b(), "func9::stat2", word(-1));
  call(b(), "func9");
  EXPECT_EQ(INT_MIN, s32(b(), "func9::stat1"));
  EXPECT_EQ(0, s32(b(), "func9::stat2"));
}

TEST_F(StorageClassTest, Func10Returns99OnEveryCall) {
  EXPECT_EQ(99, call_int(b(), "func10"));
  EXPECT_EQ(99, call_int(b(), "func10"));
}

TEST_F(StorageClassTest, Func0ChangesNoMemory) {
  const std::uint32_t begin = b().address_of("__SRAM_start");
  const std::uint32_t end = b().address_of("__stack_start");
  const auto before = b().ram().bytes(begin, end - begin);
  const std::vector<std::uint8_t> saved(before.begin(), before.end());
  call(b(), "func0");
  const auto after = b().ram().bytes(begin, end - begin);
  EXPECT_EQ(saved, std::vector<std::uint8_t>(after.begin(), after.end()));
}

}  // namespace
