// The showcase variables as loop passes leave them, and as a debugger stopped inside
// a pass finds them: the values main and its routines write, their order, and
// writes a debugger makes between or within passes.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "prime_flags.hpp"
#include "routine_calls.hpp"

namespace {

using namespace showcase_test;
using simboard::StopKind;
using simboard::WatchKind;

constexpr int kR0 = 0;
constexpr std::uint32_t kCountOffset = 4, kBitsOffset = 16;  // in struct1

class LoopStateTest : public BootedBoardTest {
 protected:
  void run_passes(std::uint64_t count) { ASSERT_EQ(StopKind::Limit, b().run_passes(count).stop.kind); }
  void run_to(std::string_view routine) { ASSERT_EQ(StopKind::Limit, b().run_to(routine).stop.kind); }
  std::uint64_t u64(std::string_view name) { return b().ram().read64(b().address_of(name)); }
  std::string x1() {
    const auto bytes = b().ram().bytes(address_of(b(), "func26::x1"), 11);
    return {bytes.begin(), bytes.end()};
  }
};

struct MidPassRow {
  const char* stop;  // the routine whose entry main reaches; null for the end of the pass
  std::int32_t mstatic1, mstatic2;
  std::uint8_t vchar;
  std::int32_t vlong;
  double vdouble;
};

// Plan: the first pass, stopped before each routine of the storage-class group
// that reads or writes mstatic1, vchar, vlong and vdouble, then after main's own
// writes at the end of the pass.
constexpr MidPassRow kFirstPass[] = {
    {"func2", 12, 34, 0, 0, 1.0},
    {"func2a", 472, 34, 0, 0, 1.0},
    {"func2b", 472, 34, 122, 0, 1.0},
    {"func2c", 472, 34, 122, 4730, 1.0},
    {"func2d", 472, 34, 122, 4730, 4731.0},
    {"init_linked_list", 472, 34, 122, 9460, 4731.0},
    {nullptr, 0, 918, 122, 12345678, 1.6},
};

TEST_F(LoopStateTest, FirstPassStorageClassResults) {
  for (const MidPassRow& row : kFirstPass) {
    SCOPED_TRACE(row.stop ? row.stop : "end of the pass");
    if (row.stop)
      run_to(row.stop);
    else
      run_passes(1);
    EXPECT_EQ(row.stop ? 0u : 1u, b().probes().passes());
    EXPECT_EQ(row.mstatic1, s32(b(), "mstatic1"));
    EXPECT_EQ(row.mstatic2, s32(b(), "mstatic2"));
    EXPECT_EQ(row.vchar, u8(b(), "vchar"));
    EXPECT_EQ(row.vlong, s32(b(), "vlong"));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(row.vdouble), u64("vdouble"));
  }
}

// What every pass leaves, whatever pass it was.
TEST_F(LoopStateTest, BetweenPasses) {
  for (std::uint32_t pass = 1; pass <= 3; ++pass) {
    SCOPED_TRACE(pass);
    run_passes(1);
    EXPECT_EQ(0, s32(b(), "mstatic1"));
    EXPECT_EQ(918, s32(b(), "mstatic2"));
    EXPECT_EQ(b().address_of("func3"), u32(b(), "funcptr"));
    EXPECT_EQ(0xff, u8(b(), "enumvar"));
    EXPECT_EQ(12345678, s32(b(), "vlong"));
    EXPECT_EQ(0x3fcccccdu, u32(b(), "vfloat"));
    EXPECT_EQ(0x3ff999999999999Au, u64("vdouble"));
    EXPECT_EQ(0x11223344u, u32(b(), "datas"));
    EXPECT_EQ(12346, static_cast<std::int32_t>(b().ram().read32(b().address_of("ast") + kCountOffset)));
    EXPECT_EQ(0xd0000000u, b().ram().read32(b().address_of("ast") + kBitsOffset));  // field1 -1, field2 2
    EXPECT_EQ(pass << 16 | (pass + 1), u32(b(), "vshortrecord"));
    EXPECT_EQ(pass, u32(b(), "func9::stat1"));
    EXPECT_EQ(pass, u32(b(), "func9::stat2"));
    EXPECT_EQ(kPrimeFlags, read_flags(b()));
  }
}

struct FstaticRow {
  std::uint64_t passes;
  std::int32_t fstatic, fstatic2;
};

// Plan: the first two passes, and the eighth, where 11 * fstatic + 33 first wraps.
constexpr FstaticRow kFstatic[] = {{1, 517, 1034}, {2, 5720, 11440}, {8, 1549240476, -1196486344}};

TEST_F(LoopStateTest, Func2StaticsAfterPasses) {
  for (const FstaticRow& row : kFstatic) {
    SCOPED_TRACE(row.passes);
    run_passes(row.passes - b().probes().passes());
    EXPECT_EQ(row.fstatic, s32(b(), "func2::fstatic"));
    EXPECT_EQ(row.fstatic2, s32(b(), "func2::fstatic2"));
  }
}

struct TextRow {
  std::uint64_t passes;
  bool initial;  // "Babel Fish" again
};

// Plan: each pass of the first cycle of five, and the end of the second.
constexpr TextRow kText[] = {{1, false}, {2, false}, {3, false}, {4, false}, {5, true}, {10, true}};

TEST_F(LoopStateTest, X1ComesBackEveryFifthPass) {
  const std::string initial("Babel Fish", 11);
  for (const TextRow& row : kText) {
    SCOPED_TRACE(row.passes);
    run_passes(row.passes - b().probes().passes());
    const std::string text = x1();
    EXPECT_EQ(row.initial, text == initial) << text;
    EXPECT_EQ(initial.substr(0, 1), text.substr(0, 1));  // the consonant datas takes
    EXPECT_EQ('\0', text[10]);
  }
}

struct DatasRow {
  std::uint32_t offset;  // where the store begins
  std::uint32_t first_pass, later_pass;
};

// The fourteen stores into datas in their order; a later pass starts from the
// bytes 11, 22, 33, 44 the previous one left, and byte 3 of the fourth store is
// x1's first character, 'B'.
constexpr DatasRow kDatas[] = {
    {0, 0x12000000, 0x12223344},
    {1, 0x12120000, 0x12123344},
    {2, 0x12121200, 0x12121244},
    {3, 0x12121242, 0x12121242},
    {0, 0x12341242, 0x12341242},
    {2, 0x12341234, 0x12341234},
    {0, 0x12345678, 0x12345678},
    {0, 0x11345678, 0x11345678},
    {1, 0x11115678, 0x11115678},
    {2, 0x11111178, 0x11111178},
    {3, 0x11111111, 0x11111111},
    {0, 0x11221111, 0x11221111},
    {2, 0x11221122, 0x11221122},
    {0, 0x11223344, 0x11223344},
};

TEST_F(LoopStateTest, DatasStoresInOrder) {
  const std::uint32_t datas = b().address_of("datas");
  for (std::uint64_t pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    for (std::size_t store = 0; store < std::size(kDatas); ++store) {
      SCOPED_TRACE(fmt::format("store 12.{}", store + 1));
      const DatasRow& row = kDatas[store];
      const auto stop = run_to_access(b(), datas, 4, WatchKind::Write);
      ASSERT_EQ(StopKind::Watchpoint, stop.kind);
      EXPECT_EQ(pass - 1, b().probes().passes());
      EXPECT_EQ(datas + row.offset, stop.address);
      EXPECT_EQ(pass == 1 ? row.first_pass : row.later_pass, u32(b(), "datas"));
    }
  }
}

// Elements [0][0][0], [1][0][0], [0][1][0], [0][0][1], in this order; the other
// twenty keep what a debugger put there.
TEST_F(LoopStateTest, VtriplearrayGetsFourElementsInOrder) {
  const std::uint32_t array = b().address_of("vtriplearray");
  for (std::uint32_t i = 0; i < 24; ++i) b().ram().write8(array + i, 0x77);
  struct Store {
    std::uint32_t offset;
    std::uint8_t value;
  };
  constexpr Store kStores[] = {{0, 1}, {12, 2}, {4, 3}, {1, 4}};
  for (const Store& store : kStores) {
    SCOPED_TRACE(store.offset);
    const auto stop = run_to_access(b(), array, 24, WatchKind::Write);
    ASSERT_EQ(StopKind::Watchpoint, stop.kind);
    EXPECT_EQ(array + store.offset, stop.address);
    EXPECT_EQ(store.value, b().ram().read8(stop.address));
  }
  run_passes(1);
  for (std::uint32_t i = 0; i < 24; ++i) {
    SCOPED_TRACE(i);
    const bool written = i == 0 || i == 1 || i == 4 || i == 12;
    EXPECT_TRUE(written || b().ram().read8(array + i) == 0x77);
  }
}

struct ShortRecordRow {
  std::int16_t x, y;  // written by a debugger before the pass
  std::int16_t x_after, y_after;
};

// Plan: an ordinary value (y is not read), the largest x (wraps), -1 (to zero).
constexpr ShortRecordRow kShortRecord[] = {{100, -7, 101, 102}, {32767, 0, -32768, -32767}, {-1, 5, 0, 1}};

TEST_F(LoopStateTest, VshortrecordAfterADebuggerWrite) {
  const std::uint32_t record = b().address_of("vshortrecord");
  for (const ShortRecordRow& row : kShortRecord) {
    SCOPED_TRACE(fmt::format("{{{}, {}}}", row.x, row.y));
    b().ram().write16(record, static_cast<std::uint16_t>(row.x));
    b().ram().write16(record + 2, static_cast<std::uint16_t>(row.y));
    run_passes(1);
    EXPECT_EQ(row.x_after, static_cast<std::int16_t>(b().ram().read16(record)));
    EXPECT_EQ(row.y_after, static_cast<std::int16_t>(b().ram().read16(record + 2)));
  }
}

// A routine address a debugger stores into funcptr between passes is replaced by
// func3's before main calls through it; enumvar is set again too.
TEST_F(LoopStateTest, FuncptrAndEnumvarAreSetAgainEachPass) {
  run_passes(1);
  set32(b(), "funcptr", b().address_of("func10"));
  b().ram().write8(b().address_of("enumvar"), 0x02);
  run_to("func3");  // reached only through funcptr
  EXPECT_EQ(1u, b().probes().passes());
  EXPECT_EQ(b().address_of("func3"), u32(b(), "funcptr"));
  run_passes(1);
  EXPECT_EQ(b().address_of("func3"), u32(b(), "funcptr"));
  EXPECT_EQ(0xff, u8(b(), "enumvar"));
}

struct AstBitsRow {
  std::int32_t mstatic2;  // what a debugger stores right after ast.count = 12345
  std::uint32_t bits_before, bits_after;
};

// field1 takes the low two bits of mstatic2 + 1 (34 gives 11, read -1; a debugger's
// 1 gives 10, read -2), field2 takes 2; the bits of no member keep their values.
constexpr AstBitsRow kAstFields[] = {
    {34, 0x00000000, 0xd0000000},
    {34, 0x07abcdef, 0xd7abcdef},
    {1, 0x07abcdef, 0x97abcdef},
    {1, 0xffffffff, 0x97ffffff},
};

TEST_F(LoopStateTest, AstBitFieldsFromMstatic2) {
  const std::uint32_t ast = b().address_of("ast");
  for (const AstBitsRow& row : kAstFields) {
    SCOPED_TRACE(fmt::format("mstatic2 {}, bits 0x{:08x}", row.mstatic2, row.bits_before));
    b().ram().write32(ast + kBitsOffset, row.bits_before);
    // The head's count is written by init_linked_list (0), then by main (12345).
    ASSERT_EQ(StopKind::Watchpoint, run_to_access(b(), ast + kCountOffset, 4, WatchKind::Write).kind);
    ASSERT_EQ(0u, b().ram().read32(ast + kCountOffset));
    ASSERT_EQ(StopKind::Watchpoint, run_to_access(b(), ast + kCountOffset, 4, WatchKind::Write).kind);
    ASSERT_EQ(12345u, b().ram().read32(ast + kCountOffset));
    EXPECT_EQ(34, s32(b(), "mstatic2"));
    set32(b(), "mstatic2", word(row.mstatic2));
    run_passes(1);
    EXPECT_EQ(row.bits_after, b().ram().read32(ast + kBitsOffset));
    EXPECT_EQ(12346u, b().ram().read32(ast + kCountOffset));
  }
}

// main calls func5 again while it returns 0: with the j of 5 from func3 once per
// pass; a debugger's -6 makes the first result 0 and brings a second call with 0.
TEST_F(LoopStateTest, Func5IsCalledAgainWhileItReturnsZero) {
  run_to("func5");
  EXPECT_EQ(5u, b().core(0).reg(kR0));
  b().core(0).set_reg(kR0, word(-6));
  run_to("func5");
  EXPECT_EQ(0u, b().probes().passes());  // still the first pass
  EXPECT_EQ(0u, b().core(0).reg(kR0));
  run_to("func5");
  EXPECT_EQ(1u, b().probes().passes());
  EXPECT_EQ(5u, b().core(0).reg(kR0));
  run_to("func5");
  EXPECT_EQ(2u, b().probes().passes());  // one call in an undisturbed pass
}

}  // namespace
