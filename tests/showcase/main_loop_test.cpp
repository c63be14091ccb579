// The main loop on the board: counters, plot signals for several periods, the two
// hooks, and the end of the loop when vint is cleared.
#include <gtest/gtest.h>

#include <vector>

#include "showcase_board.hpp"

namespace {

using namespace showcase_test;
using simboard::rom_address;
using simboard::RomRoutine;
using simboard::StopKind;

constexpr std::uint32_t kLoad = 0x10004;

struct PlotRow {
  std::uint64_t passes;
  std::int16_t plot1;
  std::int16_t plot2;
};

// Plan: the first pass, both turning points of the triangle, one whole period.
constexpr PlotRow kDefaultPeriod[] = {
    {1, -14940, 25000},
    {499, 14940, 25000},    // the maximum
    {500, 14880, -25000},   // first falling pass
    {999, -15060, -25000},  // the minimum
    {1000, -15000, 25000},  // back to the start
};

TEST(MainLoopTest, PlotSignalsFollowTheDefaultPeriod) {
  auto b = open_board(kLoad);
  std::uint64_t done = 0;
  for (const PlotRow& row : kDefaultPeriod) {
    SCOPED_TRACE(row.passes);
    const auto result = b->run_passes(row.passes - done);
    done = row.passes;
    ASSERT_EQ(StopKind::Limit, result.stop.kind) << result.stop.detail;
    EXPECT_EQ(row.passes, result.passes);
    EXPECT_EQ(static_cast<std::int32_t>(row.passes), s32(*b, "mcount"));
    EXPECT_EQ(row.plot1, s16(*b, "plot1"));
    EXPECT_EQ(row.plot2, s16(*b, "plot2"));
    EXPECT_EQ(1000, s32(*b, "period"));
  }
}

struct PeriodRow {
  std::int32_t period;
  std::vector<std::int16_t> plot1;  // after passes 1, 2, 3, ...
  std::vector<std::int16_t> plot2;
};

// Plan: a zero divisor, a period of 1 (remainder always 0), 2 (alternating), 999
// (odd half period), negative periods (-1 is special: the quotient wraps to +5536),
// one above 60000 (no increment).
const PeriodRow kPeriods[] = {
    {0, {-14999, -14998, -14997}, {-25000, -25000, -25000}},
    {1, {-9464, -3928, 1608}, {-25000, -25000, -25000}},
    {2, {20536, -15000, 20536}, {-25000, 25000, -25000}},  // -45000 wraps to 20536
    {-1, {-20536, -26072, -31608}, {-25000, -25000, -25000}},
    {-7, {-15000 + 8571, -15000 + 2 * 8571, -15000 + 3 * 8571}, {-25000, -25000, -25000}},
    {60001, {-15000, -15000, -15000}, {25000, 25000, 25000}},
};

TEST(MainLoopTest, PlotSignalsForUnusualPeriods) {
  for (const PeriodRow& row : kPeriods) {
    SCOPED_TRACE(row.period);
    auto b = open_board(kLoad);
    boot_to_main(*b);
    set32(*b, "period", static_cast<std::uint32_t>(row.period));
    for (std::size_t pass = 0; pass < row.plot1.size(); ++pass) {
      SCOPED_TRACE(pass + 1);
      ASSERT_EQ(StopKind::Limit, b->run_passes(1).stop.kind);
      EXPECT_EQ(row.plot1[pass], s16(*b, "plot1"));
      EXPECT_EQ(row.plot2[pass], s16(*b, "plot2"));
    }
  }
}

TEST(MainLoopTest, Period999SwitchesAtRemainder499) {
  auto b = open_board(kLoad);
  boot_to_main(*b);
  set32(*b, "period", 999);
  ASSERT_EQ(StopKind::Limit, b->run_passes(498).stop.kind);
  EXPECT_EQ(25000, s16(*b, "plot2"));  // remainder 498: still rising
  ASSERT_EQ(StopKind::Limit, b->run_passes(1).stop.kind);
  EXPECT_EQ(-25000, s16(*b, "plot2"));  // remainder 499
  EXPECT_EQ(-15000 + 498 * 60 - 60, s16(*b, "plot1"));
}

TEST(MainLoopTest, MonitorHookRunsOncePerPassBeforeTheWatchdogTrigger) {
  auto b = open_board(kLoad);
  b->probes().configure_watchdog(false, true);
  boot_to_main(*b);
  set32(*b, "monHook", rom_address(RomRoutine::MonitorHook));
  // A call is counted as it enters the routine.
  for (std::uint64_t pass = 1; pass <= 3; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_EQ(StopKind::Limit, b->run_to(rom_address(RomRoutine::MonitorHook)).stop.kind);
    EXPECT_EQ(pass, b->probes().rom_calls(RomRoutine::MonitorHook));
    EXPECT_EQ(pass - 1, b->probes().rom_calls(RomRoutine::WatchdogTrigger));
    ASSERT_EQ(StopKind::Limit, b->run_to(rom_address(RomRoutine::WatchdogTrigger)).stop.kind);
    EXPECT_EQ(pass, b->probes().rom_calls(RomRoutine::MonitorHook));
    EXPECT_EQ(pass, b->probes().rom_calls(RomRoutine::WatchdogTrigger));
  }
  set32(*b, "monHook", 0);
  ASSERT_EQ(StopKind::Limit, b->run_passes(2).stop.kind);  // ends passes 3 and 4
  EXPECT_EQ(3u, b->probes().rom_calls(RomRoutine::MonitorHook));
  EXPECT_EQ(4u, b->probes().rom_calls(RomRoutine::WatchdogTrigger));
}

TEST(MainLoopTest, ClearingVintEndsThePassAndHaltsTheCore) {
  auto b = open_board(kLoad);
  ASSERT_EQ(StopKind::Limit, b->run_passes(3).stop.kind);
  set32(*b, "monHook", rom_address(RomRoutine::MonitorHook));
  ASSERT_EQ(StopKind::Limit, b->run_to(rom_address(RomRoutine::MonitorHook)).stop.kind);
  set32(*b, "vint", 0);  // cleared at the start of pass 4

  const auto result = b->run_passes(10);
  EXPECT_EQ(StopKind::Halted, result.stop.kind);
  EXPECT_EQ(b->address_of("_exit.crt0"), result.stop.pc);
  EXPECT_EQ(4u, result.passes);  // pass 4 completed
  EXPECT_EQ(4, s32(*b, "mcount"));
  EXPECT_EQ(-15000 + 4 * 60, s16(*b, "plot1"));
  EXPECT_EQ(0u, b->core(0).reg(0));  // main returned 0

  // Setting vint again does not restart the loop.
  set32(*b, "vint", 1);
  EXPECT_EQ(StopKind::Halted, b->run_passes(1).stop.kind);
  EXPECT_EQ(4, s32(*b, "mcount"));
}

TEST(MainLoopTest, VariablesBeforeTheFirstPass) {
  auto b = open_board(kLoad);
  boot_to_main(*b);
  EXPECT_EQ(-15000, s16(*b, "plot1"));
  EXPECT_EQ(0, s16(*b, "plot2"));
  EXPECT_EQ(1000, s32(*b, "period"));
  EXPECT_EQ(1, s32(*b, "vint"));
  EXPECT_EQ(0, s32(*b, "mcount"));
  EXPECT_EQ(0u, u32(*b, "monHook"));
  EXPECT_EQ(0u, u32(*b, "watchdogTrigger"));
}

}  // namespace
