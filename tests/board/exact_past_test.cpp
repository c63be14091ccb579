// The past is exact: every instant that executing backwards (and forward again)
// puts the board at is the one a fresh board reaches by running each core alone
// to its instruction time, with the debugger's writes made at their instants: the
// cores share no variable, so that is what the board at that instant is. Rows:
// either thread, after an interrupt at an instruction time, after one at a moment
// of the host's, and across a memory write and across a register written and
// written back (no net change, still a write of the history).
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "board_debugger.hpp"
#include "board_script.hpp"
#include "showcase_board.hpp"

namespace {

using namespace showcase_test;
using simboard::Board;
using simboard::BoardDebugger;
using simboard::Instant;
using simboard::ResumeMode;
using simboard::StopKind;

constexpr auto kWait = std::chrono::seconds(30);

Instant instant_of(Board& b) { return {{b.core(0).instruction_time(), b.core(1).instruction_time()}}; }

struct Write {
  Instant at;
  std::function<void(BoardDebugger&)> make;
};

// Runs one core of `d` alone until it has completed `time` instructions.
void run_alone(Board& b, BoardDebugger& d, int core, std::uint64_t time) {
  if (b.cores().held(core) || b.core(core).instruction_time() >= time) return;
  std::array modes = {ResumeMode::Stay, ResumeMode::Stay};
  modes[static_cast<std::size_t>(core)] = ResumeMode::Continue;
  d.interrupt_at(core, time);
  d.resume(modes);
  d.wait_for_stop(kWait);
  d.interrupt_at(core, std::nullopt);
}

// The board at `target` as a fresh board reaches it, forward only.
std::string reference_state(const std::vector<Write>& writes, const Instant& target) {
  auto b = open_deterministic_board();
  BoardDebugger d(*b);
  for (const Write& w : writes) {
    if (!w.at.precedes(target)) break;
    run_alone(*b, d, 0, w.at.time[0]);
    run_alone(*b, d, 1, w.at.time[1]);
    w.make(d);
  }
  run_alone(*b, d, 0, target.time[0]);
  run_alone(*b, d, 1, target.time[1]);
  return board_state(*b);
}

void step(BoardDebugger& d, int core, ResumeMode other) {
  std::array modes = {other, other};
  modes[static_cast<std::size_t>(core)] = ResumeMode::Step;
  d.resume(modes);
  ASSERT_TRUE(d.wait_for_stop(kWait));
}

enum class Before { Nothing, InterruptAtATime, InterruptNow, MemoryWrite, RegisterWrittenBack };

struct Row {
  const char* name;
  int core;
  Before before;
};

constexpr Row kRows[] = {
    {"thread 1", 0, Before::Nothing},
    {"thread 2", 1, Before::Nothing},
    {"thread 1 after an interrupt at an instruction time", 0, Before::InterruptAtATime},
    {"thread 2 after an interrupt at an instruction time", 1, Before::InterruptAtATime},
    {"thread 1 after an interrupt now", 0, Before::InterruptNow},
    {"thread 2 after an interrupt now", 1, Before::InterruptNow},
    {"thread 1 across a memory write", 0, Before::MemoryWrite},
    {"thread 2 across a memory write", 1, Before::MemoryWrite},
    {"thread 1 across a register written back", 0, Before::RegisterWrittenBack},
    {"thread 2 across a register written back", 1, Before::RegisterWrittenBack},
};

// What the row does at its first stop; the writes it made, at their instants.
std::vector<Write> do_before(const Row& row, Board& b, BoardDebugger& d) {
  std::vector<Write> writes;
  const auto write = [&](std::function<void(BoardDebugger&)> make) {
    writes.push_back({instant_of(b), make});
    make(d);
  };
  const std::array both = {ResumeMode::Continue, ResumeMode::Continue};
  switch (row.before) {
    case Before::Nothing: break;
    case Before::InterruptAtATime:
      d.interrupt_at(row.core, b.core(row.core).instruction_time() + 123'457);
      d.resume(both);
      d.wait_for_stop(kWait);
      d.interrupt_at(row.core, std::nullopt);
      break;
    case Before::InterruptNow:
      d.resume(both);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      d.interrupt();
      d.wait_for_stop(kWait);
      break;
    case Before::MemoryWrite: {
      const std::uint32_t bcnt1 = address_of(b, "background::bcnt1");
      const std::uint32_t plot1 = address_of(b, "plot1");
      write([bcnt1](BoardDebugger& on) { on.write_memory(bcnt1, std::array<std::uint8_t, 4>{0, 0, 0x30, 0x39}); });
      write([plot1](BoardDebugger& on) { on.write_memory(plot1, std::array<std::uint8_t, 2>{0x12, 0x34}); });
      break;
    }
    case Before::RegisterWrittenBack: {
      const int core = row.core;
      const std::uint32_t r0 = d.read_register(core, 0);
      write([core, r0](BoardDebugger& on) { (void)on.write_register(core, 0, r0 + 1); });
      write([core, r0](BoardDebugger& on) { (void)on.write_register(core, 0, r0); });
      break;
    }
  }
  return writes;
}

TEST(ExactPastTest, EveryInstantGoneBackToIsTheOneTheBoardReachesForward) {
  constexpr int kSteps = 6;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    auto b = open_deterministic_board();
    BoardDebugger d(*b);
    ASSERT_TRUE(d.add_breakpoint(b->address_of("sieve"), {}));
    for (int pass = 0; pass < 2; ++pass) {
      d.resume(std::array{ResumeMode::Continue, ResumeMode::Continue});
      ASSERT_EQ(StopKind::Breakpoint, d.wait_for_stop(kWait)->kind);
    }
    ASSERT_TRUE(d.remove_breakpoint(b->address_of("sieve")));
    const std::vector<Write> writes = do_before(row, *b, d);
    // Steps alone and with the other thread running, as GDB's stepi sends both.
    for (int i = 0; i < kSteps; ++i) step(d, row.core, i % 2 == 0 ? ResumeMode::Stay : ResumeMode::Continue);

    const auto check = [&](const char* what, int i) {
      SCOPED_TRACE(testing::Message() << what << " " << i);
      EXPECT_EQ(reference_state(writes, instant_of(*b)), board_state(*b));
    };
    for (int i = 0; i < kSteps + 2; ++i) {  // back past the writes
      const auto back = d.reverse(row.core, ResumeMode::Step, false);
      ASSERT_TRUE(back);
      check("reverse-stepi", i);
    }
    for (int i = 0; i < kSteps + 2; ++i) {
      step(d, row.core, ResumeMode::Stay);
      check("stepi again", i);
    }
    ASSERT_TRUE(d.add_breakpoint(b->address_of("func13"), {}));
    const auto back = d.reverse(row.core, ResumeMode::Continue, false);
    ASSERT_TRUE(back);
    EXPECT_EQ(StopKind::Breakpoint, back->kind);
    check("reverse-continue", 0);
  }
}

}  // namespace
