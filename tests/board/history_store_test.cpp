// The history's store: every checkpoint's RAM comes back as it was, past whole
// copies, after the oldest were dropped for the limit and after a write dropped
// the future it changed, also from the middle of what was recorded.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "history.hpp"

namespace {

using simboard::BoardSnapshot;
using simboard::History;

constexpr std::size_t kRegion = 1000;  // not a multiple of the chunk

BoardSnapshot at(std::uint64_t time, std::uint64_t secondary_time = 0) {
  BoardSnapshot s;
  s.cores[0].time = time;
  s.cores[1].time = secondary_time;
  return s;
}

// RAM after `step` steps of a program that writes a few scattered bytes each.
std::vector<std::uint8_t> memory_at(int step) {
  std::vector<std::uint8_t> m(kRegion, 0xa5);
  for (int i = 1; i <= step; ++i) {
    m[static_cast<std::size_t>(i * 37) % kRegion] = static_cast<std::uint8_t>(i);
    m[kRegion - 1] = static_cast<std::uint8_t>(i * 3);  // the last, short chunk
  }
  return m;
}

TEST(HistoryStoreTest, EveryCheckpointComesBackWithinTheLimit) {
  constexpr int kSteps = 40;  // more than two whole copies apart
  History unlimited(0, kRegion, 1u << 30);
  History limited(0, kRegion, 12'000);
  for (int step = 0; step < kSteps; ++step) {
    unlimited.record(at(100u * static_cast<unsigned>(step)), memory_at(step));
    limited.record(at(100u * static_cast<unsigned>(step)), memory_at(step));
  }
  ASSERT_EQ(static_cast<std::size_t>(kSteps), unlimited.size());
  EXPECT_LT(limited.size(), unlimited.size());
  EXPECT_LE(limited.bytes(), limited.limit());
  for (const History* h : {&unlimited, &limited}) {
    const int first = kSteps - static_cast<int>(h->size());
    for (std::size_t i = 0; i < h->size(); ++i) {
      const int step = first + static_cast<int>(i);
      EXPECT_EQ(100u * static_cast<unsigned>(step), h->snapshot(i).instant().board_time());
      std::vector<std::uint8_t> back(kRegion);
      h->restore(i, back);
      EXPECT_EQ(memory_at(step), back) << "checkpoint " << i;
    }
  }
}

TEST(HistoryStoreTest, AWriteBeginsAnEpochAndDropsTheFutureItChanged) {
  History h(0, kRegion, 1u << 30);
  for (int step = 0; step < 10; ++step) h.record(at(100u * static_cast<unsigned>(step)), memory_at(step));
  std::vector<std::uint8_t> written = memory_at(3);
  written[5] = 0x77;  // a debugger's write at time 350
  h.write(at(350), at(350), written);
  ASSERT_EQ(5u, h.size());
  EXPECT_EQ(1u, h.present());
  EXPECT_EQ(std::optional<std::size_t>(3), h.nearest(0, {{350, 0}}));
  EXPECT_EQ(std::optional<std::size_t>(4), h.nearest(1, {{360, 0}}));
  EXPECT_EQ(std::nullopt, h.nearest(1, {{340, 0}}));  // before the write: not in its epoch
  h.record(at(400), written);
  std::vector<std::uint8_t> back(kRegion);
  h.restore(5, back);
  EXPECT_EQ(written, back);
  h.restore(3, back);
  EXPECT_EQ(memory_at(3), back);

  // Back in the first epoch, a write there drops the later epoch as well.
  h.set_present(0);
  h.write(at(250), at(250), memory_at(2));
  EXPECT_EQ(4u, h.size());
  EXPECT_TRUE(h.is_last(h.present()));
  EXPECT_EQ(0u, h.previous(h.present()));
  for (std::size_t i = 0; i < 3; ++i) {
    h.restore(i, back);
    EXPECT_EQ(memory_at(static_cast<int>(i)), back) << "checkpoint " << i;
  }
}

// Instants of the two cores that neither precedes: a write at one drops the other,
// recorded between, and what is kept still comes back byte for byte.
TEST(HistoryStoreTest, AWriteDropsInstantsItDoesNotReachFromTheMiddle) {
  History h(0, kRegion, 1u << 30);
  h.record(at(0, 0), memory_at(0));
  h.record(at(100, 100), memory_at(1));  // gone: core 0 beyond the write
  h.record(at(50, 150), memory_at(2));
  h.record(at(50, 160), memory_at(3));
  h.write(at(50, 160), at(50, 160), memory_at(4));
  ASSERT_EQ(4u, h.size());
  const int kept[] = {0, 2, 3, 4};
  for (std::size_t i = 0; i < h.size(); ++i) {
    std::vector<std::uint8_t> back(kRegion);
    h.restore(i, back);
    EXPECT_EQ(memory_at(kept[i]), back) << "checkpoint " << i;
  }
  EXPECT_EQ(std::optional<std::size_t>(2), h.nearest(0, {{60, 170}}));
}

// Going back records checkpoints in the past, after the latest: the span kept is
// still from the earliest instant to the latest.
TEST(HistoryStoreTest, TheSpanIsFromTheEarliestToTheLatestCheckpoint) {
  History h(0, kRegion, 1u << 30);
  for (int step = 0; step < 10; ++step) h.record(at(100u * static_cast<unsigned>(step), 7), memory_at(step));
  h.record(at(150, 7), memory_at(1));
  EXPECT_EQ(11u, h.size());
  const auto [earliest, latest] = h.span();
  EXPECT_EQ(7u, earliest);
  EXPECT_EQ(907u, latest);
}

}  // namespace
