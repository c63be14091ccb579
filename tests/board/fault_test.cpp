// Faults a debugger can drive the image into: each stops the core with a reason,
// pc and address, and leaves the other core able to go on.
#include <gtest/gtest.h>

#include <array>
#include <vector>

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
    {"sp outside RAM", [](Board& b) { b.core(0).set_reg(kSpIndex, 0x7ffffff0); }, FaultKind::BadAccess,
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
  b->core(0).set_reg(kR2, 60);
  const auto result = b->run_passes(1);
  ASSERT_EQ(StopKind::Fault, result.stop.kind);
  EXPECT_EQ(FaultKind::StackOverflow, result.stop.fault);
  EXPECT_LT(result.stop.address, b->address_of("__stack_start"));
  EXPECT_GE(result.stop.address, b->address_of("__bss_start"));
  EXPECT_NE(std::string::npos, result.stop.detail.find("stack overflow")) << result.stop.detail;
  EXPECT_LT(b->core(0).reg(kSpIndex), b->address_of("__stack_start"));
}

std::vector<std::uint8_t> bytes_of(const Board& b, std::uint32_t begin, std::uint32_t end) {
  const auto bytes = b.ram().bytes(begin, end - begin);
  return {bytes.begin(), bytes.end()};
}

std::array<std::uint32_t, simboard::kRegisterCount> registers_of(Board& b) {
  std::array<std::uint32_t, simboard::kRegisterCount> r{};
  for (int i = 0; i < simboard::kRegisterCount; ++i) r[static_cast<std::size_t>(i)] = b.core(0).reg(i);
  return r;
}

// ARM single and multiple loads and stores: bits 27..26 01, or 27..25 100.
bool accesses_memory(std::uint32_t insn) { return (insn >> 26 & 3) == 1 || (insn >> 25 & 7) == 4; }

// Plan: a load through a bad pointer (the core must not rerun the routine's prologue)
// and the store that first goes below the stack (it must not land): each stops at
// the accessing instruction with the state before it, so that running again stops
// there again with nothing changed.
TEST(FaultTest, ADataFaultStopsBeforeItsInstructionAndResumingRunsNothingTwice) {
  struct Row {
    const char* what;
    const char* routine;
    std::uint32_t r0, r2;  // written at the routine's entry; 0 keeps the value
    FaultKind fault;
  };
  const Row kRows[] = {
      {"func1 through an unmapped pointer", "func1", kUnmapped, 0, FaultKind::BadAccess},
      {"func13 recursing 60 deep", "func13", 0, 60, FaultKind::StackOverflow},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    auto b = open_board(kLoad);
    ASSERT_EQ(StopKind::Limit, b->run_to(row.routine).stop.kind);
    if (row.r0 != 0) b->core(0).set_reg(0, row.r0);
    if (row.r2 != 0) b->core(0).set_reg(kR2, row.r2);
    const std::uint32_t bss = b->address_of("__bss_start"), stack = b->address_of("__stack_start");
    const auto bss_before = bytes_of(*b, bss, stack);

    const auto first = b->run_passes(1).stop;
    ASSERT_EQ(StopKind::Fault, first.kind) << first.detail;
    EXPECT_EQ(row.fault, first.fault);
    EXPECT_TRUE(accesses_memory(b->ram().read32(first.pc))) << std::hex << first.pc;
    EXPECT_TRUE(bss_before == bytes_of(*b, bss, stack));
    const auto registers = registers_of(*b);
    const auto memory = bytes_of(*b, kLoad, b->address_of("end"));

    const auto again = b->run_passes(1).stop;
    EXPECT_EQ(first.pc, again.pc);
    EXPECT_EQ(first.address, again.address);
    EXPECT_TRUE(registers == registers_of(*b));
    EXPECT_TRUE(memory == bytes_of(*b, kLoad, b->address_of("end")));
  }
}

TEST(FaultTest, TheSecondCoreGoesOnAfterThePrimaryFaults) {
  auto b = open_board(kLoad, /*secondary=*/true);
  simboard::BoardDebugger debug(*b);
  ASSERT_EQ(StopKind::Limit, b->run_passes(2).stop.kind);
  set32(*b, "monHook", kUnmapped);
  ASSERT_EQ(StopKind::Fault, b->run_passes(1).stop.kind);
  const std::uint32_t before = u32(*b, "background::bcnt1");
  ASSERT_TRUE(debug.add_watchpoint(address_of(*b, "background::bcnt1"), 4, simboard::WatchKind::Write));
  const std::array modes = {ResumeMode::Stay, ResumeMode::Continue};
  b->cores().resume(modes);
  const auto stop = b->cores().wait_for_stop(std::chrono::seconds(20));
  ASSERT_TRUE(stop.has_value());
  EXPECT_EQ(1, stop->core);
  EXPECT_EQ(StopKind::Watchpoint, stop->kind);
  EXPECT_EQ(before, u32(*b, "background::bcnt1")) << "stopped before the store";
}

}  // namespace
