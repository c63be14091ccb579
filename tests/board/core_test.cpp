// One core on its own, over a page of RAM holding a few hand-assembled ARM
// instructions: how each kind of stop comes out of a run.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <thread>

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

constexpr std::uint32_t kCode = 0x1000;
constexpr std::uint32_t kData = 0x2000;

// ARM instructions (condition always).
constexpr std::uint32_t kMovR0One = 0xe3a00001;     // mov r0, #1
constexpr std::uint32_t kAddR0One = 0xe2800001;     // add r0, r0, #1
constexpr std::uint32_t kMovR1Data = 0xe3a01a02;    // mov r1, #0x2000
constexpr std::uint32_t kMovR1High = 0xe3a01102;    // mov r1, #0x80000000 (unmapped)
constexpr std::uint32_t kStrR0AtR1 = 0xe5810000;    // str r0, [r1]
constexpr std::uint32_t kLdrR2AtR1 = 0xe5912000;    // ldr r2, [r1]
constexpr std::uint32_t kUndefined = 0xe7f000f0;    // udf #0
constexpr std::uint32_t kBranchToSelf = 0xeafffffe;  // b .

class CoreTest : public ::testing::Test {
 protected:
  CoreTest() : ram_(0x4000), core_(0, regions()) {}

  std::array<simboard::MappedRegion, 1> regions() {
    return {simboard::MappedRegion{0, ram_.data(), ram_.size(), UC_PROT_ALL}};
  }
  void load(std::initializer_list<std::uint32_t> program) {
    std::uint32_t at = kCode;
    for (const std::uint32_t insn : program) {
      ram_.write32(at, insn);
      at += 4;
    }
    core_.flush_all_code();
    core_.reset(kCode);
  }
  static std::optional<StopEvent> limit(Core&, std::uint32_t) { return StopEvent{.kind = StopKind::Limit}; }

  simboard::Ram ram_;
  Core core_;
};

TEST_F(CoreTest, AStepRunsOneInstruction) {
  load({kMovR0One, kAddR0One, kBranchToSelf});
  const StopEvent first = core_.run(ResumeMode::Step);
  EXPECT_EQ(StopKind::Stepped, first.kind);
  EXPECT_EQ(kCode + 4, first.pc);
  EXPECT_EQ(1u, core_.reg(0));
  EXPECT_EQ(StopKind::Stepped, core_.run(ResumeMode::Step).kind);
  EXPECT_EQ(2u, core_.reg(0));
  EXPECT_EQ(kCode + 8, core_.reg(kPcIndex));
}

TEST_F(CoreTest, ATrapStopsBeforeItsInstructionAndIsPassedOnResume) {
  load({kMovR0One, kAddR0One, kAddR0One, kBranchToSelf});
  const auto id = core_.add_trap(kCode + 8, limit);
  const StopEvent stop = core_.run(ResumeMode::Continue);
  EXPECT_EQ(StopKind::Limit, stop.kind);
  EXPECT_EQ(kCode + 8, stop.pc);
  EXPECT_EQ(2u, core_.reg(0));  // the trapped add has not run
  core_.remove_trap(id);
  core_.add_trap(kCode + 12, limit);
  EXPECT_EQ(StopKind::Limit, core_.run(ResumeMode::Continue).kind);
  EXPECT_EQ(3u, core_.reg(0));
}

struct FaultRow {
  const char* name;
  std::initializer_list<std::uint32_t> program;
  FaultKind fault;
  std::uint32_t pc;  // of the faulting instruction
  bool exact;        // else the start of its block, as Unicorn 2.0.1 keeps pc at data accesses
};

TEST_F(CoreTest, FaultsStopAtTheFaultingInstruction) {
  const FaultRow rows[] = {
      {"load from unmapped memory", {kMovR1High, kLdrR2AtR1, kBranchToSelf}, FaultKind::BadAccess, kCode + 4, false},
      {"store to unmapped memory", {kMovR1High, kMovR0One, kStrR0AtR1}, FaultKind::BadAccess, kCode + 8, false},
      {"undefined instruction", {kMovR0One, kUndefined, kBranchToSelf}, FaultKind::UndefinedInstruction, kCode + 4, true},
  };
  for (const FaultRow& row : rows) {
    SCOPED_TRACE(row.name);
    load(row.program);
    const StopEvent stop = core_.run(ResumeMode::Continue);
    EXPECT_EQ(StopKind::Fault, stop.kind) << stop.detail;
    EXPECT_EQ(row.fault, stop.fault);
    if (row.exact)
      EXPECT_EQ(row.pc, stop.pc);
    else
      EXPECT_TRUE(stop.pc >= kCode && stop.pc <= row.pc) << std::hex << stop.pc;
    EXPECT_FALSE(stop.detail.empty());
  }
}

TEST_F(CoreTest, AWriteWatchpointStopsBeforeTheStoreAndLetsItRunOnResume) {
  load({kMovR1Data, kMovR0One, kStrR0AtR1, kBranchToSelf});
  ram_.write32(kData, 0xdeadbeef);
  ASSERT_TRUE(core_.add_watchpoint(kData + 3, 1, WatchKind::Write));  // the word store's last byte
  const StopEvent stop = core_.run(ResumeMode::Continue);
  EXPECT_EQ(StopKind::Watchpoint, stop.kind);
  EXPECT_EQ(kCode + 8, stop.pc);
  EXPECT_EQ(kData + 3, stop.address);
  EXPECT_EQ(WatchKind::Write, stop.watch);
  EXPECT_EQ(0xdeadbeefu, ram_.read32(kData));
  const StopEvent step = core_.run(ResumeMode::Step);
  EXPECT_EQ(StopKind::Stepped, step.kind);
  EXPECT_EQ(kCode + 12, step.pc);
  EXPECT_EQ(1u, ram_.read32(kData));
  EXPECT_TRUE(core_.remove_watchpoint(kData + 3, 1, WatchKind::Write));
}

// A watched word in a page that also holds the code storing around it: the page is
// watched through its write permission, so the board makes every store into it.
TEST_F(CoreTest, AWatchedPageOfCodeRunsItsCodeAndKeepsEveryOtherStore) {
  constexpr std::uint32_t kNear = kCode + 0x100;  // in the code's page
  load({0xe3a01c11,    // mov r1, #0x1100
        0xe3a00c12,    // mov r0, #0x1200
        0xe2800034,    // add r0, r0, #0x34
        0xe5c10001,    // strb r0, [r1, #1]
        0xe1c100b2,    // strh r0, [r1, #2]
        0xe5810004,    // str r0, [r1, #4]
        0xe5810008,    // str r0, [r1, #8]: watched
        kBranchToSelf});
  for (std::uint32_t at = kNear; at < kNear + 12; at += 4) ram_.write32(at, 0xeeeeeeee);
  ASSERT_TRUE(core_.add_watchpoint(kNear + 8, 4, WatchKind::Write));
  const StopEvent stop = core_.run(ResumeMode::Continue);
  EXPECT_EQ(StopKind::Watchpoint, stop.kind) << stop.detail;
  EXPECT_EQ(kCode + 24, stop.pc);
  EXPECT_EQ(kNear + 8, stop.address);
  EXPECT_EQ(0xee341234u, ram_.read32(kNear));  // each width in the board's byte order
  EXPECT_EQ(0x1234u, ram_.read32(kNear + 4));
  EXPECT_EQ(0xeeeeeeeeu, ram_.read32(kNear + 8));
  EXPECT_EQ(StopKind::Stepped, core_.run(ResumeMode::Step).kind);
  EXPECT_EQ(0x1234u, ram_.read32(kNear + 8));

  // Given back its permission, the page takes the stores itself again.
  EXPECT_TRUE(core_.remove_watchpoint(kNear + 8, 4, WatchKind::Write));
  ram_.write32(kNear + 8, 0);
  core_.reset(kCode);
  core_.add_trap(kCode + 28, limit);
  EXPECT_EQ(StopKind::Limit, core_.run(ResumeMode::Continue).kind);
  EXPECT_EQ(0x1234u, ram_.read32(kNear + 8));
}

// The board makes the stores into a watched page, so it also drops the code they
// overwrite: a routine run, then rewritten, runs as rewritten.
TEST_F(CoreTest, CodeStoredIntoAWatchedPageRunsAsStored) {
  for (const bool watched : {false, true}) {
    SCOPED_TRACE(watched ? "page watched" : "page not watched");
    load({0xe3a01a01,     // mov r1, #0x1000
          0xe59f0018,     // ldr r0, [pc, #0x18]: mov r2, #7
          0xeb000002,     // bl routine
          0xe5810018,     // str r0, [r1, #0x18]: over the routine's first instruction
          0xeb000000,     // bl routine
          kBranchToSelf,
          0xe3a02001,     // routine: mov r2, #1
          0xe12fff1e,     // bx lr
          0,
          0xe3a02007});  // mov r2, #7
    if (watched) {
      ASSERT_TRUE(core_.add_watchpoint(kCode + 0x100, 4, WatchKind::Write));
    }
    const auto trap = core_.add_trap(kCode + 20, limit);
    EXPECT_EQ(StopKind::Limit, core_.run(ResumeMode::Continue).kind);
    EXPECT_EQ(7u, core_.reg(2));
    core_.remove_trap(trap);
    if (watched) {
      EXPECT_TRUE(core_.remove_watchpoint(kCode + 0x100, 4, WatchKind::Write));
    }
  }
}

TEST_F(CoreTest, AStopRequestFromAnotherThreadEndsALoop) {
  load({kBranchToSelf});
  std::atomic<bool> stopped{false};
  // Repeated, as the board does: a request that lands as the run starts can be lost.
  std::thread stopper([&] {
    while (!stopped) {
      core_.request_stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const StopEvent stop = core_.run(ResumeMode::Continue);
  stopped = true;
  stopper.join();
  EXPECT_EQ(StopKind::Interrupted, stop.kind);
  EXPECT_EQ(kCode, stop.pc);
}

}  // namespace
