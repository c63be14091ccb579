// Executing backwards on a deterministic board with a history: an earlier instant
// recreated exactly, and the hits before now found in reverse.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <thread>

#include "showcase_board.hpp"

namespace {

using namespace showcase_test;
using simboard::Board;
using simboard::ResumeMode;
using simboard::StopEvent;
using simboard::StopKind;

constexpr auto kWait = std::chrono::seconds(20);
constexpr std::array kBoth = {ResumeMode::Continue, ResumeMode::Continue};

StopEvent run_on(Board& b) {
  b.cores().resume(kBoth);
  return *b.cores().wait_for_stop(kWait);
}

std::array<std::uint32_t, simboard::kRegisterCount> registers(Board& b, int core) {
  std::array<std::uint32_t, simboard::kRegisterCount> r{};
  for (int i = 0; i < simboard::kRegisterCount; ++i) r[static_cast<std::size_t>(i)] = b.core(core).reg(i);
  return r;
}

// One instruction back, from a breakpoint far into the run, is the instant the
// same board reached one instruction earlier.
TEST(HistoryTest, ReverseStepRecreatesTheInstantBefore) {
  auto b = open_deterministic_board();
  simboard::BoardDebugger debug(*b);
  ASSERT_TRUE(debug.add_breakpoint(b->address_of("func13"), {}));
  for (int hit = 0; hit < 3; ++hit) ASSERT_EQ(StopKind::Breakpoint, run_on(*b).kind);
  const auto at_hit = registers(*b, 0);
  const std::uint64_t time = b->core(0).instruction_time();

  const auto back = debug.reverse(0, ResumeMode::Step, false);
  ASSERT_TRUE(back);
  EXPECT_EQ(StopKind::Stepped, back->kind);
  EXPECT_EQ(time - 1, b->core(0).instruction_time());
  EXPECT_NE(at_hit[simboard::kPcIndex], b->core(0).reg(simboard::kPcIndex));
  b->cores().resume(std::array{ResumeMode::Step, ResumeMode::Stay});
  b->cores().wait_for_stop(kWait);
  EXPECT_EQ(at_hit, registers(*b, 0));
  EXPECT_EQ(time, b->core(0).instruction_time());
}

// The debugger's interrupt while a replay runs (a reverse-continue with nothing to
// hit on the way back) ends it at an instant of the past, both cores stopped and
// nothing of the replay's left to tell: one instruction back and forward again
// from there gives the same state, and the board runs on.
TEST(HistoryTest, AnInterruptEndsAReplayAtAnInstantOfThePast) {
  auto b = open_deterministic_board();
  simboard::BoardDebugger debug(*b);
  ASSERT_EQ(StopKind::Limit, b->run_passes(3000).stop.kind);
  const std::array present{b->core(0).instruction_time(), b->core(1).instruction_time()};

  auto back = std::async(std::launch::async, [&] { return debug.reverse(0, ResumeMode::Continue, false); });
  while (back.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) debug.interrupt();
  const auto stop = back.get();
  ASSERT_TRUE(stop);
  ASSERT_EQ(StopKind::Interrupted, stop->kind);
  EXPECT_TRUE(b->cores().idle());
  EXPECT_FALSE(b->cores().wait_for_stop(std::chrono::milliseconds(0)));
  const std::array at{b->core(0).instruction_time(), b->core(1).instruction_time()};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_LT(at[i], present[i]);
    EXPECT_GT(at[i], 0u);
  }

  const auto here = registers(*b, 0);
  ASSERT_EQ(StopKind::Stepped, debug.reverse(0, ResumeMode::Step, false)->kind);
  b->cores().resume(std::array{ResumeMode::Step, ResumeMode::Stay});
  b->cores().wait_for_stop(kWait);
  EXPECT_EQ(here, registers(*b, 0));
  EXPECT_EQ(at[0], b->core(0).instruction_time());

  ASSERT_TRUE(debug.add_breakpoint(b->address_of("func13"), {}));
  EXPECT_EQ(StopKind::Breakpoint, run_on(*b).kind);
}

}  // namespace
