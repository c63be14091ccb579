// Run control as a debugger uses it: interrupts at arbitrary moments must stop the
// cores at an exact instruction, so that resuming changes nothing of what the
// program computes.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "showcase_board.hpp"

namespace {

using namespace showcase_test;
using simboard::Board;
using simboard::ResumeMode;
using simboard::StopKind;

constexpr std::uint32_t kLoad = 0x10004;

std::vector<std::uint8_t> primary_memory(const Board& b) {
  const auto bytes = b.ram().bytes(kLoad, b.address_of("end") - kLoad);
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  for (const char* own : {"background::bcnt1", "background::bcnt2"})
    std::fill_n(copy.begin() + (address_of(b, own) - kLoad), 4, 0);
  return copy;
}

TEST(RunControlTest, InterruptsAtRandomMomentsChangeNothingThePrimaryComputes) {
  auto b = open_board(kLoad, /*secondary=*/true);
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> pause_us(0, 300);
  const std::array both = {ResumeMode::Continue, ResumeMode::Continue};
  for (int i = 0; i < 60; ++i) {
    b->cores().resume(both);
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
    b->cores().interrupt();
    const auto stop = b->cores().wait_for_stop(std::chrono::seconds(20));
    ASSERT_TRUE(stop.has_value());
    ASSERT_EQ(StopKind::Interrupted, stop->kind) << stop->detail;
  }
  ASSERT_EQ(StopKind::Limit, b->run_passes(5).stop.kind);

  auto reference = open_board(kLoad);
  ASSERT_EQ(StopKind::Limit, reference->run_passes(b->probes().passes()).stop.kind);
  EXPECT_TRUE(primary_memory(*reference) == primary_memory(*b));
  for (int r = 0; r < 16; ++r) EXPECT_EQ(reference->core(0).reg(r), b->core(0).reg(r)) << "r" << r;
}

// Through the second loop head (where the board counts passes) and the first pass's
// soft-float routines, as far as the linked list.
TEST(RunControlTest, SteppingOneInstructionAtATimeMatchesARun) {
  auto reference = open_board(kLoad);
  auto b = open_board(kLoad);
  ASSERT_EQ(StopKind::Limit, reference->run_passes(1).stop.kind);
  ASSERT_EQ(StopKind::Limit, b->run_to(b->address_of("func24")).stop.kind);
  const std::uint32_t target = b->address_of("init_linked_list");
  ASSERT_EQ(StopKind::Limit, reference->run_to(target).stop.kind);
  const std::array step = {ResumeMode::Step, ResumeMode::Stay};
  while (b->core(0).reg(15) != target) {
    b->cores().resume(step);
    const auto stop = b->cores().wait_for_stop(std::chrono::seconds(20));
    ASSERT_TRUE(stop.has_value());
    ASSERT_EQ(StopKind::Stepped, stop->kind) << stop->detail;
  }
  EXPECT_EQ(reference->probes().passes(), b->probes().passes());
  EXPECT_TRUE(primary_memory(*reference) == primary_memory(*b));
  for (int r = 0; r < 17; ++r) EXPECT_EQ(reference->core(0).reg(r), b->core(0).reg(r)) << "r" << r;
}

// A debugger's write into code the core is running replaces it at once: the core
// does not go on with what it had translated.
TEST(RunControlTest, CodeWrittenWhileTheCoreRunsTakesEffectAtOnce) {
  auto b = open_board(kLoad);
  simboard::BoardDebugger debug(*b);
  const std::array run = {ResumeMode::Continue, ResumeMode::Stay};
  b->cores().resume(run);
  while (b->probes().passes() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  constexpr std::array<std::uint8_t, 4> kUndefined = {0xe7, 0xf0, 0x00, 0xf0};  // udf #0
  const std::uint32_t func2 = b->address_of("func2");
  ASSERT_TRUE(debug.write_memory(func2, kUndefined));
  const auto stop = b->cores().wait_for_stop(std::chrono::seconds(20));
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(StopKind::Fault, stop->kind);
  EXPECT_EQ(simboard::FaultKind::UndefinedInstruction, stop->fault);
  EXPECT_EQ(func2, stop->pc);
}

}  // namespace
