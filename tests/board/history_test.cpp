// Executing backwards on a deterministic board with a history: an earlier instant
// recreated exactly, and the hits before now found in reverse.
#include <gtest/gtest.h>

#include <array>
#include <chrono>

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

}  // namespace
