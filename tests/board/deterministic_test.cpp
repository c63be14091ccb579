// Deterministic interleaving: the instruction time a core keeps, and the second
// core's progress as the primary sees it, pass by pass, whatever the host does and
// wherever the board was stopped on the way.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

#include "showcase_board.hpp"

namespace {

using namespace showcase_test;
using simboard::Board;
using simboard::ResumeMode;
using simboard::StopKind;

constexpr auto kWait = std::chrono::seconds(20);

// bcnt1 at the head of every pass, in runs of the given lengths.
std::vector<std::uint32_t> background_by_pass(std::span<const std::uint64_t> runs) {
  auto b = open_deterministic_board();
  const std::uint32_t bcnt1 = address_of(*b, "background::bcnt1");
  std::vector<std::uint32_t> seen;
  b->probes().set_pass_observer([&](std::uint64_t) { seen.push_back(b->ram().read32(bcnt1)); });
  for (std::uint64_t passes : runs) EXPECT_EQ(StopKind::Limit, b->run_passes(passes).stop.kind);
  return seen;
}

TEST(DeterministicTest, TheSecondCoreIsWhereItWasAtEveryPassAlsoAcrossStops) {
  const std::array whole = {std::uint64_t{600}};
  const std::array pieces = {std::uint64_t{1}, std::uint64_t{250}, std::uint64_t{349}};
  const auto first = background_by_pass(whole);
  ASSERT_EQ(601u, first.size());
  EXPECT_NE(first.front(), first.back());  // the second core counted meanwhile
  EXPECT_EQ(first, background_by_pass(whole));
  EXPECT_EQ(first, background_by_pass(pieces));
}

// Single steps and a run to the same place count the same instructions, from a
// breakpoint stop (inside a block) onwards.
TEST(DeterministicTest, InstructionTimeIsExactAtEveryKindOfStop) {
  auto stepped = open_board(0x20000);
  auto ran = open_board(0x20000);
  simboard::BoardDebugger stepped_debugger(*stepped);
  simboard::BoardDebugger ran_debugger(*ran);
  for (simboard::BoardDebugger* debug : {&stepped_debugger, &ran_debugger}) {
    ASSERT_TRUE(debug->add_breakpoint(stepped->address_of("sieve"), {}));
  }
  for (Board* b : {stepped.get(), ran.get()}) ASSERT_EQ(StopKind::Breakpoint, b->run_passes(1).stop.kind);
  const std::uint64_t at_sieve = stepped->core(0).instruction_time();
  EXPECT_EQ(at_sieve, ran->core(0).instruction_time());
  EXPECT_GT(at_sieve, 1000u);

  constexpr int kSteps = 700;  // through loops and calls
  const std::array step = {ResumeMode::Step, ResumeMode::Stay};
  for (int i = 0; i < kSteps; ++i) {
    stepped->cores().resume(step);
    ASSERT_EQ(StopKind::Stepped, stepped->cores().wait_for_stop(kWait)->kind);
  }
  EXPECT_EQ(at_sieve + kSteps, stepped->core(0).instruction_time());

  const std::uint32_t there = stepped->core(0).reg(simboard::kPcIndex);
  ASSERT_TRUE(ran_debugger.remove_breakpoint(ran->address_of("sieve")));
  // The same pc may come round before: run to it until the times meet.
  while (ran->core(0).instruction_time() < stepped->core(0).instruction_time())
    ASSERT_EQ(StopKind::Limit, ran->run_to(there).stop.kind);
  EXPECT_EQ(stepped->core(0).instruction_time(), ran->core(0).instruction_time());
  for (int r = 0; r < simboard::kRegisterCount; ++r) EXPECT_EQ(stepped->core(0).reg(r), ran->core(0).reg(r)) << r;
}

}  // namespace
