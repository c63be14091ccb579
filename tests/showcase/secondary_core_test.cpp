// The second core: its start-up, the background counter under debugger writes, and
// a primary that computes the same with or without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <vector>

#include "routine_calls.hpp"
#include "showcase_board.hpp"

namespace {

using namespace showcase_test;
using simboard::Board;
using simboard::ResumeMode;
using simboard::StopEvent;
using simboard::StopKind;
using simboard::WatchKind;

constexpr int kR4 = 4;
using simboard::kSpIndex;
constexpr auto kWait = std::chrono::seconds(20);
constexpr std::array kSecondaryOnly = {ResumeMode::Stay, ResumeMode::Continue};

// A watchpoint's access is done when it returns (see step_over_access).
StopEvent run_secondary(Board& b) {
  b.cores().resume(kSecondaryOnly);
  const auto stop = b.cores().wait_for_stop(kWait);
  if (!stop) throw std::runtime_error("the secondary core did not stop");
  step_over_access(b, *stop);
  return *stop;
}

// Stops the secondary core mid-countdown right after it stored a decremented bcnt1,
// so that its next step is the test of bcnt1 (a write between its read and its
// store back would be lost, as on hardware).
void stop_after_a_decrement(Board& b) {
  const std::uint32_t bcnt1 = address_of(b, "background::bcnt1");
  simboard::BoardDebugger debug(b);
  ASSERT_TRUE(debug.add_watchpoint(bcnt1, 4, WatchKind::Write));
  do {  // past the stores of 0 and of 10000000 that open a countdown
    ASSERT_EQ(StopKind::Watchpoint, run_secondary(b).kind);
  } while (b.ram().read32(bcnt1) >= 10000000 || b.ram().read32(bcnt1) == 0);
  ASSERT_TRUE(debug.remove_watchpoint(bcnt1, 4, WatchKind::Write));
}

class SecondaryStartTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(SecondaryStartTest, SameLoadOffsetAndAStackAboveTheImage) {
  auto b = open_board(GetParam());
  simboard::BoardDebugger debug(*b);
  boot_to_main(*b);
  EXPECT_EQ(GetParam(), b->core(0).reg(kR4));
  b->release_secondary();
  ASSERT_TRUE(debug.add_breakpoint(b->address_of("background"), {}));
  const StopEvent stop = run_secondary(*b);
  EXPECT_EQ(1, stop.core);
  EXPECT_EQ(StopKind::Breakpoint, stop.kind);
  EXPECT_EQ(GetParam(), b->core(1).reg(kR4));
  EXPECT_EQ(b->address_of("end") + 0xf0, b->core(1).reg(kSpIndex));
}

TEST_P(SecondaryStartTest, BackgroundUsesNoStack) {
  auto b = open_board(GetParam(), /*secondary=*/true);
  ASSERT_EQ(StopKind::Limit, b->run_passes(20).stop.kind);
  EXPECT_TRUE(passes_until_background_runs(*b));
  const auto stack = b->ram().bytes(b->address_of("end"), 0xf0);
  EXPECT_TRUE(std::all_of(stack.begin(), stack.end(), [](std::uint8_t x) { return x == simboard::kFillPattern; }));
}

INSTANTIATE_TEST_SUITE_P(LoadAddresses, SecondaryStartTest, ::testing::Values(0x0, 0x10000));

TEST(BackgroundCounterTest, SetsBothCountersBeforeCounting) {
  auto b = open_board(0x10000);
  simboard::BoardDebugger debug(*b);
  boot_to_main(*b);
  set32(*b, "background::bcnt1", 77);
  set32(*b, "background::bcnt2", 88);
  b->release_secondary();
  ASSERT_TRUE(debug.add_watchpoint(address_of(*b, "background::bcnt1"), 4, WatchKind::Write));
  struct Row {
    std::int32_t bcnt1, bcnt2;
  };
  constexpr Row kWrites[] = {{0, 0}, {10000000, 0}, {9999999, 0}, {9999998, 0}};
  for (const Row& row : kWrites) {
    SCOPED_TRACE(row.bcnt1);
    const StopEvent stop = run_secondary(*b);
    ASSERT_EQ(StopKind::Watchpoint, stop.kind);
    EXPECT_EQ(address_of(*b, "background::bcnt1"), stop.address);
    EXPECT_EQ(row.bcnt1, s32(*b, "background::bcnt1"));
    EXPECT_EQ(row.bcnt2, s32(*b, "background::bcnt2"));
  }
}

// A value written into bcnt1 takes effect at the next test: the countdown ends at
// once for 0 or less, runs on from a smaller value, and is lengthened by a larger one.
TEST(BackgroundCounterTest, DebuggerWritesIntoTheCountdown) {
  struct Row {
    std::int32_t written;
    std::int32_t bcnt1_when_bcnt2_grows;
  };
  constexpr Row kRows[] = {{0, 0}, {-5, -5}, {3, 0}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.written);
    auto b = open_board(0x10000);
    simboard::BoardDebugger debug(*b);
    boot_to_main(*b);
    b->release_secondary();
    stop_after_a_decrement(*b);
    set32(*b, "background::bcnt2", 41);
    set32(*b, "background::bcnt1", static_cast<std::uint32_t>(row.written));
    ASSERT_TRUE(debug.add_watchpoint(address_of(*b, "background::bcnt2"), 4, WatchKind::Write));
    ASSERT_EQ(StopKind::Watchpoint, run_secondary(*b).kind);
    EXPECT_EQ(42, s32(*b, "background::bcnt2"));  // the base of the increment is the written 41
    EXPECT_EQ(row.bcnt1_when_bcnt2_grows, s32(*b, "background::bcnt1"));
  }
  auto b = open_board(0x10000);
  simboard::BoardDebugger debug(*b);
  boot_to_main(*b);
  b->release_secondary();
  stop_after_a_decrement(*b);
  set32(*b, "background::bcnt1", 20000000);
  ASSERT_TRUE(debug.add_watchpoint(address_of(*b, "background::bcnt1"), 4, WatchKind::Write));
  ASSERT_EQ(StopKind::Watchpoint, run_secondary(*b).kind);
  EXPECT_EQ(19999999, s32(*b, "background::bcnt1"));
}

TEST(BackgroundCounterTest, TheSecondaryRunsWhileThePrimaryIsHeldAtItsEntry) {
  auto b = open_board(0x10000);
  simboard::BoardDebugger debug(*b);
  b->release_secondary();  // the primary start-up has not run at all
  ASSERT_TRUE(debug.add_watchpoint(address_of(*b, "background::bcnt1"), 4, WatchKind::Write));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(StopKind::Watchpoint, run_secondary(*b).kind);
  EXPECT_EQ(9999999, s32(*b, "background::bcnt1"));
  EXPECT_EQ(b->options().load_address + 4, b->core(0).reg(15));  // primary still at _start
}

// A reload holds the second core again; the primary releases it anew at main, and a
// stop that ended the second core's run before the reload must not end this one.
TEST(SecondaryCoreTest, ReleasedAgainAfterAReload) {
  auto b = open_board(0x10000, /*secondary=*/true);
  ASSERT_EQ(StopKind::Limit, b->run_passes(2).stop.kind);
  ASSERT_EQ(2, b->cores().count());
  b->reload();
  const auto run = b->run_passes(3);
  EXPECT_EQ(StopKind::Limit, run.stop.kind) << run.stop.detail;
  EXPECT_EQ(3u, run.passes);
  EXPECT_EQ(2, b->cores().count());
}

// A held core is a debugger thread all the same: a step of it ends at once where
// it stands, a continue waits for its release (or an interrupt), and once the
// primary releases it at main it runs, as resumed.
TEST(SecondaryCoreTest, AHeldCoreStaysAThreadThatWaitsForItsRelease) {
  auto b = open_board(0x10000, /*secondary=*/true);
  simboard::BoardDebugger debug(*b);
  const std::uint32_t entry = b->options().load_address + 0x100;
  EXPECT_EQ(2, b->cores().count());
  EXPECT_EQ("core 1, secondary (background), waiting for release", debug.core_name(1));

  b->cores().resume(std::array{ResumeMode::Stay, ResumeMode::Step});
  auto stop = b->cores().wait_for_stop(kWait);
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(StopKind::Stepped, stop->kind);
  EXPECT_EQ(entry, stop->pc);

  b->cores().resume(kSecondaryOnly);
  EXPECT_FALSE(b->cores().wait_for_stop(std::chrono::milliseconds(50)).has_value()) << "a held core runs nothing";
  b->cores().interrupt();
  stop = b->cores().wait_for_stop(kWait);
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(StopKind::Interrupted, stop->kind);
  EXPECT_EQ(1, stop->core);
  EXPECT_EQ(entry, b->core(1).reg(15));

  // Resumed together with the primary, it runs once released and reaches background.
  ASSERT_TRUE(debug.add_breakpoint(b->address_of("background"), {}));
  b->cores().resume(std::array{ResumeMode::Continue, ResumeMode::Continue});
  stop = b->cores().wait_for_stop(kWait);
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(1, stop->core);
  EXPECT_EQ(StopKind::Breakpoint, stop->kind);
  EXPECT_EQ("core 1, secondary (background)", debug.core_name(1));
}

// Each core on its own: a breakpoint set while both run stops only the core that
// hits it, the other counts on, and is then stopped alone.
TEST(SecondaryCoreTest, OneCoreStopsWhileTheOtherRunsOn) {
  auto b = open_board(0x10000);
  simboard::BoardDebugger debug(*b);
  boot_to_main(*b);
  b->release_secondary();
  b->cores().resume(std::array{ResumeMode::Continue, ResumeMode::Continue});
  ASSERT_TRUE(debug.add_breakpoint(b->address_of("func2"), {}));  // the cores pause for it
  auto stop = b->cores().wait_for_core_stop(kWait);
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(0, stop->core);
  EXPECT_EQ(StopKind::Breakpoint, stop->kind);
  EXPECT_EQ(b->address_of("func2"), b->core(0).reg(15));
  EXPECT_FALSE(b->cores().core_running(0));
  EXPECT_TRUE(b->cores().core_running(1));

  const std::int32_t first = s32(*b, "background::bcnt1");
  bool counting = false;
  for (int i = 0; i < 1000 && !counting; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    counting = s32(*b, "background::bcnt1") != first;
  }
  EXPECT_TRUE(counting) << "core 1 counts while core 0 stands at its breakpoint";

  b->cores().interrupt_core(1);
  stop = b->cores().wait_for_core_stop(kWait);
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(1, stop->core);
  EXPECT_EQ(StopKind::Interrupted, stop->kind);
  EXPECT_FALSE(b->cores().core_running(1));
  EXPECT_FALSE(b->cores().wait_for_core_stop(std::chrono::milliseconds(0)).has_value()) << "one stop each";
}

TEST(SecondaryCoreTest, PrimaryStateIsTheSameWithAndWithoutTheSecondCore) {
  constexpr std::uint32_t kLoad = 0x10004;
  auto alone = open_board(kLoad);
  auto both = open_board(kLoad, /*secondary=*/true);
  ASSERT_EQ(StopKind::Limit, alone->run_passes(200).stop.kind);
  ASSERT_EQ(StopKind::Limit, both->run_passes(200).stop.kind);
  ASSERT_EQ(2, both->cores().count());

  const std::uint32_t end = alone->address_of("end");
  auto image = [&](const Board& b) {
    const auto bytes = b.ram().bytes(kLoad, end - kLoad);
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    for (const char* own : {"background::bcnt1", "background::bcnt2"})  // the second core's own words
      std::fill_n(copy.begin() + (address_of(b, own) - kLoad), 4, 0);
    return copy;
  };
  EXPECT_TRUE(image(*alone) == image(*both));
  for (int r = 0; r < 16; ++r) EXPECT_EQ(alone->core(0).reg(r), both->core(0).reg(r)) << "r" << r;
}

}  // namespace
