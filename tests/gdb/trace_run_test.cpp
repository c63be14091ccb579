// A trace run against a board that only keeps probes, hit by hand: what frames a
// hit makes (conditions, actions, state variables, while-stepping) and why tracing
// stops (pass count, a full buffer, an action that fails, the user).
#include "trace_run.hpp"

#include <gtest/gtest.h>

#include <map>

#include "byte_order.hpp"
#include "hex.hpp"

namespace simboard::gdb {
namespace {

// Nothing fires by itself: the fixture's hit() looks up the stored probes and calls them. Ids
// start at 1 and are not reused, so a test can count the map's entries to see what a run has
// placed or removed.
class ProbesOnly final : public TraceTarget {
 public:
  ProbeId add_probe(std::uint32_t address, Probe probe) override {
    probes[next] = {address, std::move(probe)};
    return next++;
  }
  void remove_probe(ProbeId id) override { probes.erase(id); }
  std::map<ProbeId, std::pair<std::uint32_t, Probe>> probes;
  ProbeId next = 1;
};

// A core at pc with r_i = i, mcount (a word at 0x2000) as given.
class HandCore final : public ProbedCore {
 public:
  std::uint32_t reg(int index) override { return index == kPcIndex ? pc : static_cast<std::uint32_t>(index); }
  // Only the four bytes from 0x2000 are mapped, and part of the word may be read: with mcount 3,
  // two bytes at 0x2002 give 00 03. Any other range fails, which the test of a failing action
  // relies on.
  bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) override {
    if (address < 0x2000 || address + out.size() > 0x2004) return false;
    std::uint8_t word[4];
    store_be(word, mcount);
    std::copy_n(word + (address - 0x2000), out.size(), out.begin());
    return true;
  }
  int core() const override { return 1; }
  // Only records the request. The test moves pc and calls stepper itself, once for each step it
  // wants to play.
  void follow_steps(std::uint32_t count, std::function<void(ProbedCore&)> step) override {
    steps = count;
    stepper = std::move(step);
  }
  std::uint32_t pc = 0x100;
  std::uint32_t mcount = 0;
  std::uint32_t steps = 0;
  std::function<void(ProbedCore&)> stepper;
};

class TraceRunTest : public ::testing::Test {
 protected:
  // Probes run inside this call, so a test can check the run's status as soon as it returns.
  void hit(std::uint32_t address = 0x100) {
    core.pc = address;
    for (auto& [id, probe] : board.probes)
      if (probe.first == address) probe.second(core);
  }
  // A failed ASSERT here leaves only this helper; the calling test goes on with the failure
  // recorded.
  void define(std::initializer_list<const char*> packets) {
    for (const char* packet : packets) ASSERT_TRUE(run.define(packet).has_value()) << packet;
  }
  // Also selects the frame, which stays selected for later calls.
  std::int64_t mcount_in(std::size_t frame) {
    run.find({.kind = TraceRun::FrameQuery::Kind::Number, .number = static_cast<std::int64_t>(frame)});
    std::uint8_t word[4] = {};
    // Its mcount is 0, so a nonzero result can only have come from the frame.
    HandCore none;
    EXPECT_EQ(4u, run.read_frame_memory(0x2000, word, none));
    return static_cast<std::int64_t>(load_be(word));
  }

  // The run is built from the board and the console, so both must be declared before it; they are
  // then also destroyed after it.
  ProbesOnly board;
  AgentConsole console;
  TraceRun run{board, console, 4096};
  HandCore core;
};

TEST_F(TraceRunTest, CollectsWhereTheConditionHoldsAndStopsAtThePassCount) {
  // mcount == 3, as GDB compiles it; collect mcount
  define({"1:100:E:0:3:Xc,240000200019162022031327-", "-1:100:M-1,2000,4"});
  run.start();
  EXPECT_EQ(1u, board.probes.size()) << "one probe at the tracepoint's address";
  // Ten hits, but m % 4 is 3 only at m = 3 and m = 7. If hits with a false condition counted as
  // passes, the run would already stop at the third.
  for (std::uint32_t m = 1; m <= 10; ++m) {
    core.mcount = m % 4;  // 3 at passes 3 and 7; the condition compares with 3
    hit();
  }
  // The condition "mcount == 3" holds at 3, 7: two frames; pass count 3 not reached.
  EXPECT_EQ(2u, run.status().frames);
  EXPECT_EQ(3, mcount_in(0));
  EXPECT_EQ(TraceRun::Why::Running, run.status().why);
  // The third pass still makes its frame before the run stops, hence three frames below.
  core.mcount = 3;
  hit();
  EXPECT_EQ(TraceRun::Why::PassCount, run.status().why);
  EXPECT_EQ(1u, run.status().tracepoint);
  hit();
  EXPECT_EQ(3u, run.status().frames) << "no frames after tracing stopped";
}

TEST_F(TraceRunTest, EveryFrameHasTheRegistersAndTheCoreThatHitIt) {
  define({"2:100:E:0:0-", "-2:100:R0200ffff"});
  run.start();
  hit();
  run.find({.kind = TraceRun::FrameQuery::Kind::Number, .number = 0});
  const auto registers = run.frame_registers();
  EXPECT_EQ(std::optional<std::uint32_t>(7), registers[7]);
  EXPECT_EQ(std::optional<std::uint32_t>(0x100), registers[kPcIndex]);
  EXPECT_EQ(1, run.selected()->core);
  std::uint8_t byte[1];
  HandCore none;
  // The core passed in could supply this byte, but a read of uncollected memory must not show the
  // board's present value as if it were the traced one.
  EXPECT_EQ(0u, run.read_frame_memory(0x2000, byte, none)) << "memory not collected";
  run.set_read_only({{0x2000, 0x2004}});
  EXPECT_EQ(1u, run.read_frame_memory(0x2000, byte, none)) << "read-only memory is read from the board";
}

TEST_F(TraceRunTest, StateVariablesCountAndAreCollected) {
  ASSERT_TRUE(run.define_variable("1:0:0:68697473"));
  // teval $hits = $hits + 1; collect $hits  (getv 1, const8 1, add, setv 1, pop, end; tracev 1, end)
  define({"3:100:E:0:0-", "-3:100:Xb,2c00012201022d00012927X4,2e000127"});
  run.start();
  // The first action increments before the second collects, so frame 0 holds 1 and frame 4 holds
  // 5.
  for (int i = 0; i < 5; ++i) hit();
  for (std::int64_t frame = 0; frame < 5; ++frame) {
    run.find({.kind = TraceRun::FrameQuery::Kind::Number, .number = frame});
    EXPECT_EQ(std::optional<std::int64_t>(frame + 1), run.variable(1));
  }
  // Number -1 selects no frame, so variable() goes back to the live value.
  run.find({.kind = TraceRun::FrameQuery::Kind::Number, .number = -1});
  EXPECT_EQ(std::optional<std::int64_t>(5), run.variable(1)) << "the current value";
  // The listing keeps the initial value 0 from the definition, not the 5 reached by counting.
  EXPECT_EQ((std::vector<std::string>{"1:0:0:68697473"}), run.variables());
}

TEST_F(TraceRunTest, WhileSteppingMakesAFrameAfterEachStep) {
  define({"4:100:E:2:0-", "-4:100:R0200ffff-", "-4:100:SR0200ffff"});
  run.start();
  hit();
  // Must hold before the loop, since calling an empty stepper would throw.
  ASSERT_EQ(2u, core.steps);
  for (std::uint32_t pc : {0x104u, 0x108u}) {
    core.pc = pc;
    core.stepper(core);
  }
  // Frame 0 is the hit at 0x100; the two steps add frame 1 at 0x104 and frame 2 at 0x108.
  ASSERT_EQ(3u, run.status().frames);
  using Kind = TraceRun::FrameQuery::Kind;
  // The result pairs the frame's number with its tracepoint's, here 2 and 4. Finding it also
  // selects it, so the next search starts after frame 2.
  const auto at_108 = run.find({.kind = Kind::Pc, .low = 0x108});
  ASSERT_TRUE(at_108.has_value());
  EXPECT_EQ(2u, at_108->first);
  EXPECT_EQ(4u, at_108->second);
  EXPECT_EQ(std::nullopt, run.find({.kind = Kind::Pc, .low = 0x100})) << "only after the selected frame";
  // Deselects, so that the next search begins at frame 0.
  run.find({.kind = Kind::Number, .number = -1});
  // Selects frame 0, as 0x100 is outside the range; the search below then goes on from frame 1,
  // whose pc equals the lower bound.
  EXPECT_EQ(0u, run.find({.kind = Kind::Outside, .low = 0x104, .high = 0x108})->first);
  EXPECT_EQ(1u, run.find({.kind = Kind::Range, .low = 0x104, .high = 0x108})->first);
}

TEST_F(TraceRunTest, ALinearBufferFillsAndStopsTracing) {
  define({"5:100:E:0:0-", "-5:100:M-1,2000,4"});
  run.start();
  for (int i = 0; i < 100; ++i) hit();
  const auto status = run.status();
  EXPECT_EQ(TraceRun::Why::Full, status.why);
  // Each frame takes 90 bytes, so 45 fit. The 69 are a register block, present although the only
  // action collects memory.
  EXPECT_EQ(4096u / (6 + 69 + 15), status.frames);
  ASSERT_TRUE(run.configure_buffer(std::nullopt, true));
  run.start();
  for (int i = 0; i < 100; ++i) hit();
  EXPECT_EQ(TraceRun::Why::Running, run.status().why) << "a circular one goes on";
  // The count starts again with each run: the 45 frames of the first are not in it.
  EXPECT_EQ(100u, run.status().created);
  EXPECT_FALSE(run.configure_buffer(8192, std::nullopt)) << "not while tracing";
  run.stop(TraceRun::Why::User);
  EXPECT_TRUE(board.probes.empty()) << "the probes go with the run";
}

TEST_F(TraceRunTest, AnActionThatCannotBeEvaluatedStopsWithTheReason) {
  // The expression reads at 0xffff0000, where HandCore's read_memory returns false.
  define({"6:100:E:0:0-", "-6:100:X7,24ffff00001927"});  // read an unmapped word
  run.start();
  hit();
  EXPECT_EQ(TraceRun::Why::Error, run.status().why);
  EXPECT_EQ("an action of tracepoint 6 cannot be evaluated", run.status().error);
}

TEST_F(TraceRunTest, RefusesWhatItCannotDo) {
  for (const char* packet : {"7:100:E:0:0:F4", "7:100:E:0:0:S", "7:100:X:0:0", "7:100:E:0", "-7:100:M-1,2000,4",
                             "7:100:E:0:0:X2,0127"}) {
    SCOPED_TRACE(packet);
    // Clears what an earlier packet may have left, so the action for tracepoint 7 finds no
    // definition to belong to.
    run.init();
    EXPECT_FALSE(run.define(packet).has_value());
  }
  // The trailing dash says that actions follow, so the two packets below are refused for their own
  // content.
  define({"8:100:E:0:0-"});
  EXPECT_FALSE(run.define("-9:100:R1").has_value()) << "actions of another tracepoint";
  EXPECT_FALSE(run.define("-8:100:Q1").has_value()) << "an unknown action";
}

TEST_F(TraceRunTest, ListsTheDefinitionsAsGdbSentThem) {
  define({"1:100:E:0:0"});
  // Drops the first definition, so number 1 can be defined anew and only the second is listed.
  run.init();
  define({"1:100:E:1:5-", "-1:100:M-1,2000,4-", "-1:100:SR0200ffff"});
  ASSERT_TRUE(run.define_source("1:100:at:0:5:66756e6332").has_value());
  EXPECT_FALSE(run.define_source("2:100:at:0:5:66756e6332").has_value()) << "no tracepoint 2";
  // The listing drops the trailing dashes, and the S that marks a stepping action moves to the
  // front in place of A.
  EXPECT_EQ((std::vector<std::string>{"T1:100:E:1:5", "A1:100:M-1,2000,4", "S1:100:R0200ffff",
                                      "Z1:100:at:0:5:66756e6332"}),
            run.definitions());
}

}  // namespace
}  // namespace simboard::gdb
