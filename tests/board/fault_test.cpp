// Faults a debugger can drive the image into: each stops the core with a reason,
// pc and address, and leaves the other core able to go on.
#include <gtest/gtest.h>

#include <array>

#include "showcase_board.hpp"

namespace {

using namespace showcase_test;
using simboard::Board;
using simboard::FaultKind;
using simboard::ResumeMode;
using simboard::StopKind;

constexpr std::uint32_t kLoad = 0x10004;
constexpr std::uint32_t kUnmapped = 0x30000000;  // beyond RAM, below the ROM
constexpr std::uint32_t kUndefinedInstruction = 0xe7f000f0;  // udf #0
constexpr int kR2 = 2;
using simboard::kSpIndex;

struct FaultRow {
  const char* what;
  void (*provoke)(Board&);
  FaultKind fault;
  std::uint32_t (*pc)(const Board&);  // where the core must be reported
  const char* detail;                 // part of the one-line message
};

const FaultRow kFaults[] = {
    {"monHook at unmapped memory", [](Board& b) { set32(b, "monHook", kUnmapped); }, FaultKind::BadAccess,
     [](const Board&) { return kUnmapped; }, "fetch from unmapped address 0x30000000"},
    {"monHook at a data word that is no instruction",
     [](Board& b) {
       b.ram().write32(b.scratch_address(), kUndefinedInstruction);
       set32(b, "monHook", b.scratch_address());
     },
     FaultKind::UndefinedInstruction, [](const Board& b) { return b.scratch_address(); }, "undefined instruction"},
    {"sp outside RAM", [](Board& b) { b.write_register(0, kSpIndex, 0x7ffffff0); }, FaultKind::BadAccess,
     [](const Board& b) { return b.address_of("main"); }, "write to unmapped address 0x7fffffe"},
};

TEST(FaultTest, EachFaultStopsTheCoreWithItsReason) {
  for (const FaultRow& row : kFaults) {
    SCOPED_TRACE(row.what);
    auto b = open_board(kLoad);
    boot_to_main(*b);
    row.provoke(*b);
    const auto result = b->run_passes(1);
    ASSERT_EQ(StopKind::Fault, result.stop.kind);
    EXPECT_EQ(0, result.stop.core);
    EXPECT_EQ(row.fault, result.stop.fault);
    EXPECT_EQ(row.pc(*b), result.stop.pc);
    EXPECT_NE(std::string::npos, result.stop.detail.find(row.detail)) << result.stop.detail;
    EXPECT_NE(std::string::npos, result.stop.detail.find("core 0")) << result.stop.detail;
  }
}

// func13 made to recurse far deeper than the stack allows, as a debugger could by
// changing its `e` on entry.
TEST(FaultTest, RunawayRecursionStopsAsAStackOverflow) {
  auto b = open_board(kLoad);
  ASSERT_EQ(StopKind::Limit, b->run_to("func13").stop.kind);
  b->write_register(0, kR2, 60);
  const auto result = b->run_passes(1);
  ASSERT_EQ(StopKind::Fault, result.stop.kind);
  EXPECT_EQ(FaultKind::StackOverflow, result.stop.fault);
  EXPECT_LT(result.stop.address, b->address_of("__stack_start"));
  EXPECT_GE(result.stop.address, b->address_of("__bss_start"));
  EXPECT_NE(std::string::npos, result.stop.detail.find("stack overflow")) << result.stop.detail;
  EXPECT_LT(b->read_register(0, kSpIndex), b->address_of("__stack_start"));
}

TEST(FaultTest, TheSecondCoreGoesOnAfterThePrimaryFaults) {
  auto b = open_board(kLoad, /*secondary=*/true);
  ASSERT_EQ(StopKind::Limit, b->run_passes(2).stop.kind);
  set32(*b, "monHook", kUnmapped);
  ASSERT_EQ(StopKind::Fault, b->run_passes(1).stop.kind);
  const std::uint32_t before = u32(*b, "background::bcnt1");
  ASSERT_TRUE(b->add_watchpoint(address_of(*b, "background::bcnt1"), 4, simboard::WatchKind::Write));
  const std::array modes = {ResumeMode::Stay, ResumeMode::Continue};
  b->resume(modes);
  const auto stop = b->wait_for_stop(std::chrono::seconds(20));
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(1, stop->core);
  EXPECT_EQ(StopKind::Watchpoint, stop->kind);
  EXPECT_EQ(before - 1, u32(*b, "background::bcnt1"));
}

}  // namespace
