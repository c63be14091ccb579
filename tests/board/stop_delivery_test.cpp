// Every stop of either core goes once, in order, to the resume of that core: the
// real image on the real board as the GDB server drives it (BoardDebugger), both
// cores free-running so that their breakpoints are hit at the same moment.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "board_debugger.hpp"
#include "showcase_board.hpp"

namespace {

using namespace showcase_test;
using simboard::CoreView;
using simboard::ResumeMode;
using simboard::StopEvent;
using simboard::StopKind;

constexpr auto kStopLimit = std::chrono::seconds(20);
constexpr std::array kBoth = {ResumeMode::Continue, ResumeMode::Continue};

StopEvent wait(simboard::BoardDebugger& debug) {
  auto stop = debug.wait_for_stop(kStopLimit);
  if (!stop) throw std::runtime_error("the board did not stop");
  return *stop;
}

std::array<ResumeMode, 2> step_only(int core) {
  std::array<ResumeMode, 2> modes{ResumeMode::Stay, ResumeMode::Stay};
  modes[static_cast<std::size_t>(core)] = ResumeMode::Step;
  return modes;
}

// GDB's step over a breakpoint, with the other thread stopped, again and again:
// the answer to a step of one core is that core's, and a stop held back for the
// other core is told only while its breakpoint is still there.
TEST(StopDeliveryTest, AStepOfOneCoreIsNeverAnsweredByTheOther) {
  auto b = open_board(0x20000, /*secondary=*/true);
  simboard::BoardDebugger debug(*b);
  const std::array<std::uint32_t, 2> sites = {b->address_of("func2"), b->address_of("background") + 0x3c};
  std::set<std::uint32_t> inserted;
  auto insert = [&](std::uint32_t at) {
    ASSERT_TRUE(debug.add_breakpoint(at, {}));
    inserted.insert(at);
  };
  auto remove = [&](std::uint32_t at) {
    ASSERT_TRUE(debug.remove_breakpoint(at));
    inserted.erase(at);
  };
  int held_back_told = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    for (std::uint32_t at : sites)
      if (!inserted.contains(at)) insert(at);
    debug.resume(kBoth);
    const StopEvent hit = wait(debug);
    ASSERT_EQ(StopKind::Breakpoint, hit.kind) << hit.detail;
    ASSERT_TRUE(inserted.contains(hit.pc));
    ASSERT_EQ(sites[static_cast<std::size_t>(hit.core)], hit.pc) << "core " << hit.core << " in its own loop";
    remove(hit.pc);
    if (round % 2 == 1) remove(sites[static_cast<std::size_t>(1 - hit.core)]);
    debug.resume(step_only(hit.core));
    const StopEvent step = wait(debug);
    ASSERT_EQ(hit.core, step.core) << "the step of core " << hit.core << " answered by core " << step.core;
    ASSERT_EQ(StopKind::Stepped, step.kind);
    if (round % 2 == 0) {
      // The other core's breakpoint stayed: a stop it made meanwhile is told now.
      debug.resume(step_only(1 - hit.core));
      const StopEvent other = wait(debug);
      ASSERT_EQ(1 - hit.core, other.core);
      if (other.kind == StopKind::Breakpoint) {
        ++held_back_told;
        ASSERT_TRUE(inserted.contains(other.pc));
      } else {
        ASSERT_EQ(StopKind::Stepped, other.kind);
      }
    }
    insert(hit.pc);
  }
  RecordProperty("held_back_told", held_back_told);
}

// A held-back breakpoint stop whose breakpoint went is dropped: the core goes on
// as if it had never stopped, and the next stop is a real one.
TEST(StopDeliveryTest, AStopHeldBackForARemovedBreakpointIsNeverTold) {
  auto b = open_board(0x20000, /*secondary=*/true);
  simboard::BoardDebugger debug(*b);
  const std::array<std::uint32_t, 2> sites = {b->address_of("func2"), b->address_of("background") + 0x3c};
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(round);
    for (std::uint32_t at : sites) ASSERT_TRUE(debug.add_breakpoint(at, {}));
    debug.resume(kBoth);
    const StopEvent hit = wait(debug);
    ASSERT_EQ(StopKind::Breakpoint, hit.kind);
    for (std::uint32_t at : sites) ASSERT_TRUE(debug.remove_breakpoint(at));
    debug.resume(kBoth);
    debug.interrupt();
    const StopEvent next = wait(debug);
    EXPECT_NE(StopKind::Breakpoint, next.kind) << "a stop at 0x" << std::hex << next.pc << " with none inserted";
  }
}

// A step of the core that waits for its release ends at once where it stands,
// however soon the primary releases it (the step's stop was lost about 1 in 15).
TEST(StopDeliveryTest, AStepOfTheHeldCoreEndsWhereItStands) {
  auto b = open_board(0x20000, /*secondary=*/true);
  simboard::BoardDebugger debug(*b);
  const std::uint32_t entry = b->options().load_address + b->profile().secondary_entry;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    debug.reload();
    debug.resume(std::array{ResumeMode::Continue, ResumeMode::Step});
    const StopEvent stop = wait(debug);
    EXPECT_EQ(1, stop.core);
    EXPECT_EQ(StopKind::Stepped, stop.kind);
    EXPECT_EQ(entry, stop.pc);
  }
}

// An interrupt ends a condition that would take long, with the interrupt's stop:
// the breakpoint's would make GDB evaluate the condition itself, find it false
// and resume, losing the interrupt.
TEST(StopDeliveryTest, AnInterruptEndsALongCondition) {
  auto b = open_board(0x20000, /*secondary=*/true);
  simboard::BoardDebugger debug(*b);
  const std::uint32_t site = b->address_of("func2");
  std::atomic<bool> evaluating{false};
  ASSERT_TRUE(debug.add_breakpoint(site, [&evaluating](CoreView& core) {
    evaluating = true;
    while (!core.interrupted()) {
    }
    return false;
  }));
  debug.resume(kBoth);
  while (!evaluating) std::this_thread::yield();
  debug.interrupt();
  const StopEvent stop = wait(debug);
  EXPECT_EQ(StopKind::Interrupted, stop.kind);
  EXPECT_EQ(0, stop.core);
  EXPECT_EQ(site, stop.pc);
}

// On a deterministic board a core stopped by the board's own limit (a replay
// reaching a recorded write) makes the others stop at the ends of their turns:
// the limit is told, never those interrupts, which nobody asked for (the primary's
// was told first and GDB saw a Ctrl-C it never sent).
TEST(StopDeliveryTest, ALimitIsToldBeforeTheInterruptsItCauses) {
  auto b = open_deterministic_board();
  for (const std::uint64_t ahead : {5000u, 20000u, 33333u, 60001u}) {
    SCOPED_TRACE(ahead);
    simboard::Core& secondary = b->core(1);
    const std::uint64_t limit = secondary.instruction_time() + ahead;
    secondary.set_time_limit(limit);
    b->cores().resume(kBoth);
    const auto stop = b->cores().wait_for_stop(kStopLimit);
    secondary.set_time_limit(std::nullopt);
    ASSERT_TRUE(stop);
    EXPECT_EQ(StopKind::Limit, stop->kind);
    EXPECT_EQ(1, stop->core);
    EXPECT_EQ(limit, secondary.instruction_time());
  }
}

// Going back to a hit of the secondary made while the primary stood just past
// its release (the secondary continued alone): the primary goes back no further
// than the release, and the secondary is at its hit. It was put back at its
// entry instead, and the stop told a breakpoint there, where none is.
TEST(StopDeliveryTest, AReverseContinueToTheSecondarysHitStopsThere) {
  auto b = open_deterministic_board();
  simboard::BoardDebugger debug(*b);
  const std::uint32_t release = b->address_of("main");
  ASSERT_TRUE(debug.add_breakpoint(release, {}));
  debug.resume(kBoth);
  ASSERT_EQ(StopKind::Breakpoint, wait(debug).kind);
  ASSERT_TRUE(debug.remove_breakpoint(release));
  debug.resume(step_only(0));
  ASSERT_EQ(StopKind::Stepped, wait(debug).kind);
  const auto released = b->cores().released_at(1);
  ASSERT_TRUE(released);

  const std::uint32_t site = b->address_of("background") + 0x3c;
  ASSERT_TRUE(debug.add_breakpoint(site, {}));
  std::vector<std::uint64_t> hits;
  for (int i = 0; i < 4; ++i) {
    debug.resume(std::array{ResumeMode::Stay, ResumeMode::Continue});
    ASSERT_EQ(StopKind::Breakpoint, wait(debug).kind);
    hits.push_back(b->core(1).instruction_time());
  }
  for (int i = 2; i >= 0; --i) {
    SCOPED_TRACE(i);
    const auto back = debug.reverse(1, ResumeMode::Continue, false);
    ASSERT_TRUE(back);
    EXPECT_EQ(StopKind::Breakpoint, back->kind);
    EXPECT_EQ(1, back->core);
    EXPECT_EQ(site, back->pc);
    EXPECT_EQ(site, b->core(1).reg(simboard::kPcIndex));
    EXPECT_EQ(hits[static_cast<std::size_t>(i)], b->core(1).instruction_time());
    EXPECT_GE(b->core(0).instruction_time(), *released);
  }
}

// Stopped at the primary's release (a breakpoint there), the secondary has run a
// turn: one instruction of it back is that turn less one, the primary staying at
// its release. The replay stopped the primary before the release and left the
// secondary held at its entry.
TEST(StopDeliveryTest, AReverseStepOfTheSecondaryJustReleasedGoesOneInstructionBack) {
  auto b = open_deterministic_board();
  simboard::BoardDebugger debug(*b);
  ASSERT_TRUE(debug.add_breakpoint(b->address_of("main"), {}));
  debug.resume(kBoth);
  ASSERT_EQ(StopKind::Breakpoint, wait(debug).kind);
  const std::uint64_t primary = b->core(0).instruction_time();
  const std::uint64_t secondary = b->core(1).instruction_time();
  ASSERT_GT(secondary, 1u);
  const auto back = debug.reverse(1, ResumeMode::Step, false);
  ASSERT_TRUE(back);
  EXPECT_EQ(StopKind::Stepped, back->kind);
  EXPECT_EQ(1, back->core);
  EXPECT_FALSE(b->cores().held(1));
  EXPECT_EQ(secondary - 1, b->core(1).instruction_time());
  EXPECT_EQ(primary, b->core(0).instruction_time());
}

// Both cores run until the secondary stops in its loop; its breakpoint then goes.
void run_to_the_secondarys_loop(simboard::Board& b, simboard::BoardDebugger& debug) {
  const std::uint32_t site = b.address_of("background") + 0x3c;
  ASSERT_TRUE(debug.add_breakpoint(site, {}));
  debug.resume(kBoth);
  ASSERT_EQ(StopKind::Breakpoint, wait(debug).kind);
  ASSERT_TRUE(debug.remove_breakpoint(site));
}

// Non-stop: going back to the primary's last hit while the secondary, released
// and run since, stays where it is. The primary goes back no further than the
// release (the end of its history then), whether or not a hit lies before it: it
// went to its entry, and the secondary back to its own, held.
TEST(StopDeliveryTest, ANonStopReverseContinueOfThePrimaryEndsAtTheRelease) {
  struct Row {
    const char* name;
    bool break_at_entry;
  };
  for (const Row& row : {Row{"no hit before the release", false}, Row{"a hit at the primary's entry", true}}) {
    SCOPED_TRACE(row.name);
    auto b = open_deterministic_board();
    simboard::BoardDebugger debug(*b);
    ASSERT_NO_FATAL_FAILURE(run_to_the_secondarys_loop(*b, debug));
    if (row.break_at_entry) {
      ASSERT_TRUE(debug.add_breakpoint(b->options().load_address + b->image().entry(), {}));
    }
    const auto released = b->cores().released_at(1);
    ASSERT_TRUE(released);
    const std::uint64_t secondary = b->core(1).instruction_time();
    const std::uint32_t secondary_pc = b->core(1).reg(simboard::kPcIndex);
    ASSERT_GT(secondary, 0u);

    const auto back = debug.reverse(0, ResumeMode::Continue, /*others_stay=*/true);
    ASSERT_TRUE(back);
    EXPECT_EQ(0, back->core);
    EXPECT_EQ(StopKind::HistoryBegin, back->kind);
    EXPECT_EQ(*released, b->core(0).instruction_time());
    EXPECT_EQ(back->pc, b->core(0).reg(simboard::kPcIndex));
    EXPECT_FALSE(b->cores().held(1));
    EXPECT_EQ(secondary, b->core(1).instruction_time());
    EXPECT_EQ(secondary_pc, b->core(1).reg(simboard::kPcIndex));
  }
}

// Non-stop: one instruction of the secondary back across a write of the
// debugger's (the primary stood at the write's instant), then the primary resumed
// alone. It took the board into the write's epoch and put the secondary, which
// stays, at the write's instant: one instruction on, unasked.
TEST(StopDeliveryTest, ANonStopResumeNextToARecordedWriteLeavesTheOtherThreadWhereItStands) {
  for (const ResumeMode mode : {ResumeMode::Step, ResumeMode::Continue}) {
    SCOPED_TRACE(static_cast<int>(mode));
    auto b = open_deterministic_board();
    simboard::BoardDebugger debug(*b);
    ASSERT_NO_FATAL_FAILURE(run_to_the_secondarys_loop(*b, debug));
    const std::array<std::uint8_t, 4> bytes{1, 2, 3, 4};
    ASSERT_TRUE(debug.write_memory(b->scratch_address(), bytes));

    const auto back = debug.reverse(1, ResumeMode::Step, /*others_stay=*/true);
    ASSERT_TRUE(back);
    ASSERT_EQ(StopKind::Stepped, back->kind);
    const std::uint64_t secondary = b->core(1).instruction_time();
    const std::uint32_t secondary_pc = b->core(1).reg(simboard::kPcIndex);

    std::array<ResumeMode, 2> primary_alone{mode, ResumeMode::Stay};
    debug.resume_cores(primary_alone);
    if (mode == ResumeMode::Continue) debug.interrupt_core(0);
    const auto stop = debug.wait_for_core_stop(kStopLimit);
    ASSERT_TRUE(stop);
    EXPECT_EQ(0, stop->core);
    EXPECT_EQ(secondary, b->core(1).instruction_time());
    EXPECT_EQ(secondary_pc, b->core(1).reg(simboard::kPcIndex));
  }
}

// Non-stop: the primary stopped while the secondary ran on for long. One
// instruction of the primary back needs the secondary replayed from a checkpoint
// of before the primary's stop, all of its run since: beyond the bound, the
// primary ends where it stands as at the end of its history (GDB waited minutes).
TEST(StopDeliveryTest, ANonStopReverseThatWouldReplayTheOtherThreadForLongEndsWhereItStands) {
  auto b = open_deterministic_board();
  simboard::BoardDebugger debug(*b);
  ASSERT_NO_FATAL_FAILURE(run_to_the_secondarys_loop(*b, debug));
  const std::uint64_t primary = b->core(0).instruction_time();
  const std::uint32_t primary_pc = b->core(0).reg(simboard::kPcIndex);
  const std::uint64_t far = b->core(1).instruction_time() + 60'000'000;
  debug.interrupt_at(1, far);
  debug.resume_cores(std::array{ResumeMode::Stay, ResumeMode::Continue});
  const auto stopped = debug.wait_for_core_stop(kStopLimit);
  debug.interrupt_at(1, std::nullopt);
  ASSERT_TRUE(stopped);
  ASSERT_EQ(far, b->core(1).instruction_time());

  const auto back = debug.reverse(0, ResumeMode::Step, /*others_stay=*/true);
  ASSERT_TRUE(back);
  EXPECT_EQ(StopKind::HistoryBegin, back->kind);
  EXPECT_EQ(primary, b->core(0).instruction_time());
  EXPECT_EQ(primary_pc, b->core(0).reg(simboard::kPcIndex));
  EXPECT_EQ(far, b->core(1).instruction_time());
}

// Non-stop: the debugger writes at the primary's stop (a register of the
// secondary, which stays, one of the primary's own, or memory), and the primary
// runs on. Going back to the write's instant, and one instruction before it,
// leaves the secondary as it stands, registers too: one instruction back across
// the write of the secondary's register is refused (it gave the secondary that
// register back as before the write), and all-stop goes back across it, the write
// undone. The write of the primary's own register, or of memory, is undone.
TEST(StopDeliveryTest, ANonStopReverseAcrossADebuggerWriteLeavesTheOtherThreadsRegistersAsTheyAre) {
  enum class Write { SecondarysRegister, PrimarysRegister, Memory };
  struct Row {
    const char* name;
    Write write;
  };
  using Registers = std::array<std::uint32_t, simboard::kRegisterCount>;
  constexpr int kWritten = 12;  // r12, a scratch register
  for (const Row& row : {Row{"the secondary's register", Write::SecondarysRegister},
                         Row{"the primary's register", Write::PrimarysRegister}, Row{"memory", Write::Memory}}) {
    SCOPED_TRACE(row.name);
    auto b = open_deterministic_board();
    simboard::BoardDebugger debug(*b);
    ASSERT_NO_FATAL_FAILURE(run_to_the_secondarys_loop(*b, debug));
    const auto registers = [&](int core) {
      Registers r{};
      for (int i = 0; i < simboard::kRegisterCount; ++i) r[static_cast<std::size_t>(i)] = debug.read_register(core, i);
      return r;
    };
    const auto step_primary = [&] {
      debug.resume_cores(step_only(0));
      const auto stop = debug.wait_for_core_stop(kStopLimit);
      ASSERT_TRUE(stop);
      ASSERT_EQ(0, stop->core);
    };
    // The primary one instruction before the write, then at it.
    const auto first_back = debug.reverse(0, ResumeMode::Step, /*others_stay=*/true);
    ASSERT_TRUE(first_back);
    ASSERT_EQ(StopKind::Stepped, first_back->kind);
    const Registers primary_before = registers(0);
    ASSERT_NO_FATAL_FAILURE(step_primary());
    const std::uint64_t written_at = b->core(0).instruction_time();
    const Registers secondary_unwritten = registers(1);

    switch (row.write) {
      case Write::SecondarysRegister:
        ASSERT_TRUE(debug.write_register(1, kWritten, debug.read_register(1, kWritten) ^ 0x5a5a0000u));
        break;
      case Write::PrimarysRegister:
        ASSERT_TRUE(debug.write_register(0, kWritten, debug.read_register(0, kWritten) ^ 0x5a5a0000u));
        break;
      case Write::Memory:
        ASSERT_TRUE(debug.write_memory(b->scratch_address(), std::array<std::uint8_t, 4>{1, 2, 3, 4}));
        break;
    }
    const Registers secondary = registers(1);
    const Registers primary_written = registers(0);
    const std::uint64_t secondary_time = b->core(1).instruction_time();
    for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(step_primary());

    // Back to the write's instant: the start of the primary's history there.
    const auto to_write = debug.reverse(0, ResumeMode::Continue, /*others_stay=*/true);
    ASSERT_TRUE(to_write);
    EXPECT_EQ(StopKind::HistoryBegin, to_write->kind);
    EXPECT_EQ(written_at, b->core(0).instruction_time());
    EXPECT_EQ(primary_written, registers(0));
    EXPECT_EQ(secondary_time, b->core(1).instruction_time());
    EXPECT_EQ(secondary, registers(1));

    // One instruction before the write: refused where that would undo the write
    // of the secondary's register, else the primary as it was there.
    const auto across = debug.reverse(0, ResumeMode::Step, /*others_stay=*/true);
    ASSERT_TRUE(across);
    EXPECT_EQ(secondary_time, b->core(1).instruction_time());
    EXPECT_EQ(secondary, registers(1));
    if (row.write != Write::SecondarysRegister) {
      EXPECT_EQ(StopKind::Stepped, across->kind);
      EXPECT_EQ(written_at - 1, b->core(0).instruction_time());
      EXPECT_EQ(primary_before, registers(0));
      continue;
    }
    EXPECT_EQ(StopKind::HistoryBegin, across->kind);
    EXPECT_FALSE(across->detail.empty());
    EXPECT_EQ(written_at, b->core(0).instruction_time());
    EXPECT_EQ(primary_written, registers(0));
    // All-stop, both cores go back before the write: it is undone.
    const auto all_stop = debug.reverse(0, ResumeMode::Step, /*others_stay=*/false);
    ASSERT_TRUE(all_stop);
    EXPECT_EQ(StopKind::Stepped, all_stop->kind);
    EXPECT_EQ(written_at - 1, b->core(0).instruction_time());
    EXPECT_EQ(primary_before, registers(0));
    EXPECT_EQ(secondary_time, b->core(1).instruction_time());
    EXPECT_EQ(secondary_unwritten, registers(1));
  }
}

}  // namespace
