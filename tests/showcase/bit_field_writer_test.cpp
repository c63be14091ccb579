// The bit-field writer: the six words of vbfield after its two sequences of
// assignments (every member 1, then every member -1), from zeroed storage and from
// storage with every bit set, where the bits of no member must survive.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "routine_calls.hpp"

namespace {

using namespace showcase_test;
using simboard::StopKind;
using simboard::WatchKind;
using Words = std::array<std::uint32_t, 6>;

struct FillRow {
  std::uint8_t fill;  // every byte of vbfield before the call
  Words after_ones;   // after the first sequence (step 18)
  Words after_all;    // after the second (step 36)
};

// Plan: zeroed storage (the first pass) and every bit set (the bits of no member
// show through: word 1 bits 10-0, word 3 bits 12-0, word 4 bits 15-0, word 6 bits 8
// and 0).
constexpr FillRow kFills[] = {
    {0x00,
     {0xa4080800, 0x00030003, 0x0001a000, 0x00010000, 0x00000001, 0x01000206},
     {0xfffff800, 0xffffffff, 0xffffe000, 0xffff0000, 0xffffffff, 0xfffffefe}},
    {0xff,
     {0xa4080fff, 0x00030003, 0x0001bfff, 0x0001ffff, 0x00000001, 0x01000307},
     {0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff}},
};

class BitFieldWriterTest : public BootedBoardTest {
 protected:
  std::uint32_t word_address(std::uint32_t index) { return b().address_of("vbfield") + 4 * index; }
  Words words() {
    Words w{};
    for (std::uint32_t i = 0; i < w.size(); ++i) w[i] = b().ram().read32(word_address(i));
    return w;
  }
  void fill(std::uint8_t value) {
    for (std::uint32_t i = 0; i < 24; ++i) b().ram().write8(b().address_of("vbfield") + i, value);
  }
};

TEST_F(BitFieldWriterTest, CalledDirectly) {
  for (const FillRow& row : kFills) {
    SCOPED_TRACE(int{row.fill});
    fill(row.fill);
    call(b(), "func8");
    EXPECT_EQ(row.after_all, words());
    call(b(), "func8");  // every member is fixed by its first assignment
    EXPECT_EQ(row.after_all, words());
  }
}

// Stops between the two sequences inside the loop's call: the members are written
// word by word in order, so the first access to word 1 after word 5 (member n, step
// 14) has been written is the read of step 19, before its store.
TEST_F(BitFieldWriterTest, BetweenTheTwoSequences) {
  for (const FillRow& row : kFills) {
    SCOPED_TRACE(int{row.fill});
    ASSERT_EQ(StopKind::Limit, b().run_to("func8").stop.kind);
    fill(row.fill);
    ASSERT_EQ(StopKind::Watchpoint, run_to_access(b(), word_address(4), 4, WatchKind::Write).kind);
    EXPECT_EQ(1u, b().ram().read32(word_address(4)));
    ASSERT_EQ(StopKind::Watchpoint, run_to_access(b(), word_address(0), 4, WatchKind::Access).kind);
    EXPECT_EQ(row.after_ones, words());
    ASSERT_EQ(StopKind::Limit, b().run_to("func9").stop.kind);  // main's next call
    EXPECT_EQ(row.after_all, words());
  }
}

}  // namespace
