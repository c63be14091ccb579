// Alignment faults of one core: a misaligned word or halfword access, single or
// multiple, stops before its instruction with nothing of it done, whether the core
// steps onto it or runs into it in the data pages; aligned and byte accesses run.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <cstdint>
#include <vector>

#include "core.hpp"
#include "ram.hpp"

namespace {

using simboard::Core;
using simboard::FaultKind;
using simboard::kPcIndex;
using simboard::ResumeMode;
using simboard::StopEvent;
using simboard::StopKind;
using simboard::WatchKind;

constexpr std::uint32_t kCode = 0x1000;  // plain RAM
constexpr std::uint32_t kData = 0x2000;  // a data-only page, as the board maps its data
constexpr std::uint32_t kPlain = 0x3000;  // plain RAM again
constexpr std::uint32_t kStoreValue = 0xa1b2c3d4;

constexpr std::uint32_t kMovR5One = 0xe3a05001;      // mov r5, #1
constexpr std::uint32_t kStrR0AtR4 = 0xe5840000;     // str r0, [r4]
constexpr std::uint32_t kBranchToSelf = 0xeafffffe;  // b .

struct FaultRow {
  const char* what;
  std::uint32_t insn;
  std::uint32_t r1;
  std::uint32_t address;  // the fault's
  bool caught_in_a_run;   // also when a run comes to it in a data page: a store or a swap
};

// How the core comes to the access: a step onto it, a run from it (a continue from
// a stop there), a run from the instruction before.
enum class Approach { StepOnto, ContinueFrom, RunInto };

class CoreAlignmentTest : public ::testing::Test {
 protected:
  CoreAlignmentTest() : ram_(0x4000) {
    for (std::uint32_t i = 0; i < 0x1000; ++i) ram_.data()[kData + i] = ram_.data()[kPlain + i] = static_cast<std::uint8_t>(0x11 * (i % 15 + 1));
  }

  std::array<simboard::MappedRegion, 3> regions() {
    return {simboard::MappedRegion{0, ram_.data(), kData, UC_PROT_ALL},
            {kData, ram_.data() + kData, 0x1000, UC_PROT_READ | UC_PROT_WRITE, true},
            {kPlain, ram_.data() + kPlain, 0x1000, UC_PROT_ALL}};
  }
  // mov r5, #1; the access; str r0, [r4] (a store the rest of the block makes); b .
  // On a new core: no hook of an earlier case sees the access.
  void load(std::uint32_t access, std::uint32_t r1) {
    const std::uint32_t program[] = {kMovR5One, access, kStrR0AtR4, kBranchToSelf};
    for (std::uint32_t i = 0; i < 4; ++i) ram_.write32(kCode + 4 * i, program[i]);
    core_.emplace(0, regions());
    core_->reset(kCode);
    core_->set_reg(0, kStoreValue);
    core_->set_reg(1, r1);
    core_->set_reg(2, 0x2222);
    core_->set_reg(3, 0x3333);
    core_->set_reg(4, kData + 0x100);
  }
  // A run that misses a fault ends at the loop instead of spinning in it.
  Core::TrapId stop_at_loop() {
    return core_->add_trap(kCode + 12, [](Core&, std::uint32_t) { return std::optional(StopEvent{.kind = StopKind::Limit}); });
  }
  std::vector<std::uint8_t> memory() const { return {ram_.data() + kData, ram_.data() + kPlain + 0x1000}; }
  void check_fault(const FaultRow& row, Approach approach);

  simboard::Ram ram_;
  std::optional<Core> core_;
};

void CoreAlignmentTest::check_fault(const FaultRow& row, Approach approach) {
  if (approach != Approach::RunInto) {
    ASSERT_EQ(StopKind::Stepped, core_->run(ResumeMode::Step).kind);
  }
  const std::vector<std::uint8_t> before = memory();
  const StopEvent stop = core_->run(approach == Approach::StepOnto ? ResumeMode::Step : ResumeMode::Continue);
  ASSERT_EQ(StopKind::Fault, stop.kind) << stop.detail;
  EXPECT_EQ(FaultKind::Alignment, stop.fault);
  EXPECT_EQ(kCode + 4, stop.pc);
  EXPECT_EQ(kCode + 4, core_->reg(kPcIndex));
  EXPECT_EQ(row.address, stop.address);
  EXPECT_NE(std::string::npos, stop.detail.find("alignment fault")) << stop.detail;
  EXPECT_EQ(1u, core_->reg(5));  // the instruction before ran
  EXPECT_EQ(row.r1, core_->reg(1));
  EXPECT_EQ(0x2222u, core_->reg(2));
  EXPECT_EQ(0x3333u, core_->reg(3));
  EXPECT_TRUE(before == memory()) << "a store of the access or of the rest of the block stayed";
  // As on the hardware, it faults again until the address is repaired.
  EXPECT_EQ(FaultKind::Alignment, core_->run(ResumeMode::Continue).fault);
  EXPECT_EQ(kCode + 4, core_->reg(kPcIndex));
  core_->set_reg(1, row.r1 + (kData + 0x40 - row.address));  // the same access at an aligned address
  const StopEvent repaired = core_->run(ResumeMode::Step);
  EXPECT_EQ(StopKind::Stepped, repaired.kind) << repaired.detail;
  EXPECT_EQ(kCode + 8, repaired.pc);
}

// Plan: each kind of transfer wider than a byte at each misalignment it can have,
// loads and stores, single and multiple, immediate and register offsets; each
// stepped onto and continued from (caught before it), and stores and swaps also
// run into in a data page (caught as the engine makes them).
// clang-format off
const FaultRow kFaults[] = {
  {"ldr r2, [r1] at +1",          0xe5912000, kData + 0x11, kData + 0x11, false},
  {"ldr r2, [r1] at +2",          0xe5912000, kData + 0x12, kData + 0x12, false},
  {"ldr r2, [r1] at +3",          0xe5912000, kData + 0x13, kData + 0x13, false},
  {"ldr r2, [r1, #5]",            0xe5912005, kData + 0x10, kData + 0x15, false},
  {"ldr r2, [r1, r3]",            0xe7912003, kData + 0x10 - 0x3333 + 2, kData + 0x12, false},
  {"str r0, [r1] at +1",          0xe5810000, kData + 0x11, kData + 0x11, true},
  {"str r0, [r1] at +2",          0xe5810000, kData + 0x12, kData + 0x12, true},
  {"str r0, [r1] at +3",          0xe5810000, kData + 0x13, kData + 0x13, true},
  {"str r0, [r1, #-1]!",          0xe5210001, kData + 0x10, kData + 0x0f, true},
  {"str r0, [r1, r3]",            0xe7810003, kData + 0x10 - 0x3333 + 3, kData + 0x13, true},
  {"ldrh r2, [r1] at +1",         0xe1d120b0, kData + 0x11, kData + 0x11, false},
  {"ldrsh r2, [r1] at +3",        0xe1d120f0, kData + 0x13, kData + 0x13, false},
  {"strh r0, [r1] at +1",         0xe1c100b0, kData + 0x11, kData + 0x11, true},
  {"strh r0, [r1] at +3",         0xe1c100b0, kData + 0x13, kData + 0x13, true},
  {"ldm r1, {r2, r3} at +2",      0xe891000c, kData + 0x12, kData + 0x12, false},
  {"stm r1, {r2, r3} at +1",      0xe881000c, kData + 0x11, kData + 0x11, true},
  {"stmdb r1!, {r2, r3} at +3",   0xe921000c, kData + 0x13, kData + 0x0b, true},
  {"swp r2, r0, [r1] at +1",      0xe1012090, kData + 0x11, kData + 0x11, true},
};
// clang-format on

TEST_F(CoreAlignmentTest, AMisalignedAccessStopsBeforeItsInstructionWithNothingOfItDone) {
  for (const FaultRow& row : kFaults) {
    for (const Approach approach : {Approach::StepOnto, Approach::ContinueFrom, Approach::RunInto}) {
      if (approach == Approach::RunInto && !row.caught_in_a_run) continue;
      SCOPED_TRACE(std::string(row.what) + (approach == Approach::StepOnto       ? ", stepped onto"
                                            : approach == Approach::ContinueFrom ? ", continued from"
                                                                                 : ", run into"));
      load(row.insn, row.r1);
      const auto loop = stop_at_loop();
      check_fault(row, approach);
      core_->remove_trap(loop);
    }
  }
}

TEST_F(CoreAlignmentTest, AnAccessSteppedOntoFaultsInAnyPage) {
  load(0xe5912000, kPlain + 0x21);  // ldr r2, [r1]: plain RAM, where a run does not see its parts
  core_->set_reg(kPcIndex, kCode + 4);
  const StopEvent stop = core_->run(ResumeMode::Step);
  EXPECT_EQ(FaultKind::Alignment, stop.fault) << stop.detail;
  EXPECT_EQ(kCode + 4, stop.pc);
  EXPECT_EQ(kPlain + 0x21, stop.address);
  EXPECT_EQ(0x2222u, core_->reg(2));
}

TEST_F(CoreAlignmentTest, AlignedAndByteAccessesRun) {
  struct Row {
    const char* what;
    std::uint32_t insn;
    std::uint32_t r1;
  };
  const Row rows[] = {
      {"ldr r2, [r1]", 0xe5912000, kData + 0x14},
      {"str r0, [r1]", 0xe5810000, kData + 0x14},
      {"ldrh r2, [r1] at +2", 0xe1d120b0, kData + 0x12},
      {"strh r0, [r1] at +2", 0xe1c100b0, kData + 0x12},
      {"ldrb r2, [r1] at +3", 0xe5d12000, kData + 0x13},
      {"strb r0, [r1] at +1", 0xe5c10000, kData + 0x11},
      {"ldrsb r2, [r1] at +1", 0xe1d120d0, kData + 0x11},
      {"ldm r1, {r2, r3}: two aligned words in a row", 0xe891000c, kData + 0x14},
      {"stm r1, {r2, r3}", 0xe881000c, kData + 0x14},
      {"swpb r2, r0, [r1] at +1", 0xe1412090, kData + 0x11},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    load(row.insn, row.r1);
    const auto id = stop_at_loop();
    const StopEvent stop = core_->run(ResumeMode::Continue);
    EXPECT_EQ(StopKind::Limit, stop.kind) << stop.detail;
    EXPECT_EQ(kStoreValue, ram_.read32(kData + 0x100));
    core_->remove_trap(id);
  }
}

// The watchpoint's bytes are those the instruction would access, but it makes no
// access: it aborts.
TEST_F(CoreAlignmentTest, AMisalignedAccessOverAWatchpointIsAnAlignmentFault) {
  for (const std::uint32_t insn : {0xe5912000u, 0xe5810000u}) {  // ldr r2, [r1]; str r0, [r1]
    SCOPED_TRACE(insn == 0xe5912000u ? "load" : "store");
    load(insn, kData + 0x21);
    const auto loop = stop_at_loop();
    ASSERT_TRUE(core_->add_watchpoint(kData + 0x22, 1, WatchKind::Access));
    const StopEvent stop = core_->run(ResumeMode::Continue);
    EXPECT_EQ(StopKind::Fault, stop.kind) << stop.detail;
    EXPECT_EQ(FaultKind::Alignment, stop.fault);
    EXPECT_EQ(kCode + 4, stop.pc);
    EXPECT_TRUE(core_->remove_watchpoint(kData + 0x22, 1, WatchKind::Access));
    core_->remove_trap(loop);
  }
}

}  // namespace
