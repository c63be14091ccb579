// The routines that take and return records by value, called on the board: the
// whole record copied, one member changed, a short record in one register.
#include <gtest/gtest.h>

#include <array>
#include <climits>

#include <fmt/ranges.h>

#include "routine_calls.hpp"

namespace {

using namespace showcase_test;

class RecordRoutinesTest : public BootedBoardTest {};

// struct1 as memory holds it: word, count, left, right, then the bit-field word
// (field1 in bits 31-30, field2 in 29-27, bits 26-0 no member's).
using Record = std::array<std::uint32_t, 5>;

Record read_record(const simboard::Board& b, std::uint32_t at) {
  Record r{};
  for (std::uint32_t i = 0; i < r.size(); ++i) r[i] = b.ram().read32(at + 4 * i);
  return r;
}
void write_record(simboard::Board& b, std::uint32_t at, const Record& r) {
  for (std::uint32_t i = 0; i < r.size(); ++i) b.ram().write32(at + 4 * i, r[i]);
}

// Every member distinct, the bits of no member set too: a record copied whole.
constexpr Record kSentinel = {0x11112222, 0, 0x33334444, 0x55556666, 0xd7abcdef};

struct CountRow {
  std::int32_t count, result;
};

// Plan: main's count, a count of -1 (to 0) and the largest int (wraps).
constexpr CountRow kFunc4[] = {{12345, 12346}, {-1, 0}, {INT_MAX, INT_MIN}};

TEST_F(RecordRoutinesTest, Func4ReturnsItsRecordWithCountPlusOne) {
  const std::uint32_t result = b().scratch_address();
  for (const CountRow& row : kFunc4) {
    SCOPED_TRACE(row.count);
    Record in = kSentinel;
    in[1] = word(row.count);
    write_record(b(), result, {});
    // The hidden result pointer takes r0; the record follows in r1-r3 and the stack.
    EXPECT_EQ(result, call(b(), "func4", {result, in[0], in[1], in[2], in[3], in[4]}).r0);
    Record out = in;
    out[1] = word(row.result);
    EXPECT_EQ(out, read_record(b(), result));
  }
}

struct Func27Row {
  std::int32_t x1, x2;
  std::int32_t count;
};

// Plan: the documented pair, and the two extremes of a product of two shorts.
constexpr Func27Row kFunc27[] = {{300, -200, -60000}, {-32768, -32768, 1073741824}, {-32768, 32767, -1073709056}};

TEST_F(RecordRoutinesTest, Func27SetsAstCountAndReturnsACopyOfAst) {
  const std::uint32_t ast = b().address_of("ast");
  const std::uint32_t result = b().scratch_address();
  for (const Func27Row& row : kFunc27) {
    SCOPED_TRACE(fmt::format("{} * {}", row.x1, row.x2));
    write_record(b(), ast, kSentinel);
    write_record(b(), result, {});
    EXPECT_EQ(result, call(b(), "func27", {result, word(row.x1), word(row.x2)}).r0);
    Record expected = kSentinel;
    expected[1] = word(row.count);
    EXPECT_EQ(expected, read_record(b(), ast));
    EXPECT_EQ(expected, read_record(b(), result));
  }
}

struct ShortRecordRow {
  std::int16_t x, y;
  std::int16_t result_x, result_y;
};

// shortrecord in one register: x in the high half, as memory holds it.
std::uint32_t short_record(std::int16_t x, std::int16_t y) {
  return static_cast<std::uint32_t>(static_cast<std::uint16_t>(x)) << 16 | static_cast<std::uint16_t>(y);
}

// Plan: from zero; y of the argument ignored; x wrapping at 16 bits; y alone
// wrapping; the values around zero.
constexpr ShortRecordRow kFunc28[] = {
    {0, 0, 1, 2},
    {100, -7, 101, 102},
    {32767, 5, -32768, -32767},
    {32766, 0, 32767, -32768},
    {-1, 9, 0, 1},
    {-2, 0, -1, 0},
};

TEST_F(RecordRoutinesTest, Func28ReturnsXPlusOneAndXPlusTwo) {
  for (const ShortRecordRow& row : kFunc28) {
    SCOPED_TRACE(fmt::format("{{{}, {}}}", row.x, row.y));
    EXPECT_EQ(short_record(row.result_x, row.result_y), call(b(), "func28", {short_record(row.x, row.y)}).r0);
  }
}

}  // namespace
