// The debugger layer through the packet table, against the fake board: what each
// packet does to the board and what it answers. No socket here.
// One file for the one unit: every packet of the table, grouped by topic, with its
// replies; split, the groups would share the fixture and its helpers anyway.
#include "stub.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "fake_target.hpp"
#include "dispatch.hpp"
#include "hex.hpp"
#include "stop_reply.hpp"
#include "target_description.hpp"

namespace simboard::gdb {
namespace {

using testing::FakeTarget;
using Next = Reply::Next;

class GdbStubTest : public ::testing::Test {
 protected:
  Reply send(std::string_view packet) { return dispatch(stub, packet); }
  std::string answer(std::string_view packet) {
    Reply reply = send(packet);
    EXPECT_EQ(Next::Answer, reply.next) << packet;
    return reply.packet;
  }
  // Resumes, then lets the fake stop; returns the stop reply.
  Reply run(std::string_view packet) {
    Reply reply = send(packet);
    EXPECT_EQ(Next::AwaitStop, reply.next) << packet << " answered " << reply.packet;
    auto event = target.wait_for_stop(std::chrono::milliseconds(0));
    if (!event) {
      target.interrupt();
      event = target.wait_for_stop(std::chrono::milliseconds(100));
    }
    return stub.stopped(*event);
  }

  FakeTarget target;
  std::ostringstream log;
  GdbStub stub{target, log};
};

// Plan: the full set, each gdb number of a board register, the gap between pc and
// cpsr, and the byte order of every value.
TEST_F(GdbStubTest, RegistersTravelInBigEndianOrderWithCpsrAsNumber25) {
  std::string all = answer("g");
  ASSERT_EQ(17u * 8u, all.size());
  EXPECT_EQ("10000000", all.substr(0, 8));         // r0 of core 0
  EXPECT_EQ("00001004", all.substr(15 * 8, 8));    // pc
  EXPECT_EQ("000002d3", all.substr(16 * 8, 8));    // cpsr last, no gap in `g`

  struct Row {
    std::string_view packet, reply;
  };
  constexpr Row kRows[] = {
      {"p0", "10000000"}, {"pc", "1000000c"}, {"pd", "00008000"}, {"pf", "00001004"}, {"p19", "000002d3"},
      {"p10", "E04"},  // the FPA gap of the legacy layout
      {"p18", "E04"},  {"p1a", "E04"},  {"p", "E01"},  {"pxyz", "E01"},  {"p100000000", "E01"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.packet);
    EXPECT_EQ(row.reply, answer(row.packet));
  }
}

TEST_F(GdbStubTest, RegisterWritesReachTheSelectedCore) {
  EXPECT_EQ("OK", answer("P3=12345678"));
  EXPECT_EQ(0x12345678u, target.reg(0, 3));
  EXPECT_EQ("OK", answer("P19=600000d3"));
  EXPECT_EQ(0x600000d3u, target.reg(0, kCpsrIndex));

  EXPECT_EQ("OK", answer("Hg2"));
  EXPECT_EQ("00001100", answer("pf"));
  std::string all = answer("g");
  all.replace(0, 8, "cafef00d");
  EXPECT_EQ("OK", answer("G" + all));
  EXPECT_EQ(0xcafef00du, target.reg(1, 0));
  EXPECT_EQ(0x12345678u, target.reg(0, 3));  // core 0 untouched

  struct Row {
    std::string packet, reply;
  };
  const Row kRows[] = {
      {"P3=1234", "E01"},                   // not 4 bytes
      {"P3=123456789a", "E01"},
      {"P3=1234567g", "E01"},
      {"P3", "E01"},
      {"P11=00000000", "E04"},
      {"G" + all.substr(8), "E01"},         // one register short
      {"G" + all + "00", "E01"},
      {"G" + std::string(136, 'x'), "E01"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.packet.substr(0, 20));
    EXPECT_EQ(row.reply, answer(row.packet));
  }
}

// A write the core refuses answers with the reason, says it on the server's
// console and changes nothing: in `G` not even the registers before the refused one.
TEST_F(GdbStubTest, RefusedRegisterWritesChangeNothing) {
  EXPECT_EQ("E.the fake core takes no 0x0badc0de", answer("P5=0badc0de"));
  EXPECT_EQ(0x10000005u, target.reg(0, 5));
  EXPECT_NE(std::string::npos, log.str().find("core 0: the fake core takes no 0x0badc0de")) << log.str();

  std::string all = answer("g");
  all.replace(0, 8, "cafef00d");
  all.replace(16 * 8, 8, "0badc0de");
  EXPECT_EQ("E.the fake core takes no 0x0badc0de", answer("G" + all));
  EXPECT_EQ(0x10000000u, target.reg(0, 0));
}

// Plan: in range, touching the end, crossing the end (a shorter answer), wholly
// outside, wrapping past 2^32, at and over the size limit, and malformed forms.
TEST_F(GdbStubTest, MemoryReadsCheckEveryLimit) {
  struct Row {
    std::string_view packet, reply;
  };
  constexpr Row kRows[] = {
      {"m0,4", "00010203"},
      {"m1234,2", "3435"},
      {"mfffc,4", "fcfdfeff"},
      {"mfffe,4", "feff"},            // the readable start only
      {"m10000,1", "E03"},
      {"mffffffff,2", "E03"},         // would wrap
      {"m0,0", ""},
      {"m0,2001", "E02"},             // the answer would not fit in a packet
      {"m0", "E01"},
      {"m,4", "E01"},
      {"m0,4x", "E01"},
      {"m-1,4", "E01"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.packet);
    EXPECT_EQ(row.reply, answer(row.packet));
  }
  EXPECT_EQ(0x4000u, answer("m0,2000").size());
}

TEST_F(GdbStubTest, MemoryWritesCheckLengthHexAndRange) {
  struct Row {
    std::string_view packet, reply;
  };
  constexpr Row kRows[] = {
      {"M100,2:abcd", "OK"},
      {"M100,2:abc", "E01"},   // half a byte
      {"M100,2:abcdef", "E01"},
      {"M100,2:zzzz", "E01"},
      {"M100,2", "E01"},
      {"Mffff,2:0102", "E03"},
      {"Mffffffff,2:0102", "E03"},
      {"X200,0:", "OK"},       // GDB's probe
      {"X200,2:}\x03}]", "OK"},  // escaped '#' and '}'
      {"X200,3:ab", "E01"},
      {"X200,1:}", "E01"},
      {"Xffff,2:ab", "E03"},
      {"X200", "E01"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.packet);
    EXPECT_EQ(row.reply, answer(row.packet));
  }
  EXPECT_EQ(0xab, target.byte_at(0x100));
  EXPECT_EQ(0xcd, target.byte_at(0x101));
  EXPECT_EQ('#', target.byte_at(0x200));
  EXPECT_EQ('}', target.byte_at(0x201));
  EXPECT_EQ(0xff, target.byte_at(0xffff));  // the refused write left no trace
}

TEST_F(GdbStubTest, SoftwareAndHardwareBreakpointsShareOneOnTheBoard) {
  EXPECT_EQ("OK", answer("Z0,1010,4"));
  EXPECT_EQ("OK", answer("Z0,1010,4"));  // again: harmless
  EXPECT_EQ("OK", answer("Z1,1010,4"));
  EXPECT_EQ(std::set<std::uint32_t>{0x1010}, target.breakpoints());
  EXPECT_EQ("OK", answer("z0,1010,4"));
  EXPECT_EQ(std::set<std::uint32_t>{0x1010}, target.breakpoints());  // Z1 still holds it
  EXPECT_EQ("OK", answer("z1,1010,4"));
  EXPECT_TRUE(target.breakpoints().empty());
  EXPECT_EQ("OK", answer("z1,1010,4"));  // removing twice: harmless

  struct Row {
    std::string_view packet, reply;
  };
  constexpr Row kRows[] = {
      {"Z0,1010,5", "E01"},      // not an ARM or Thumb kind
      {"Z0,1010", "E01"},
      {"Z0:1010,4", "E01"},
      {"Z0,1010,4;X2,22", "E01"},  // a condition shorter than its length
      {"Z0,1010,4;X7,26000022071327X2,22", "E01"},  // the second one shorter
      {"Z0,1010,4;X7,26000022071327Y", "E01"},
      {"Z0,1010,4;X7,2600002207132", "E01"},  // an odd digit out
      {"Z0,1010,4;Y1,27", "E01"},
      {"Z0,20000,4", "E07"},     // the board refuses
      {"Z2,100,0", "E01"},
      {"Z2,ffffffff,2", "E03"},
      {"Z5,100,4", ""},          // not offered
      {"Z", "E01"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.packet);
    EXPECT_EQ(row.reply, answer(row.packet));
  }

  EXPECT_EQ("OK", answer("Z2,100,4"));
  EXPECT_EQ("OK", answer("Z3,100,4"));
  EXPECT_EQ("OK", answer("Z4,104,2"));
  EXPECT_EQ(3u, target.watchpoint_count());
  EXPECT_EQ("OK", answer("z3,100,4"));
  EXPECT_EQ(2u, target.watchpoint_count());
}

// A core as a breakpoint condition sees it: r0 only.
class CoreWithR0 final : public CoreView {
 public:
  explicit CoreWithR0(std::uint32_t r0) : r0_(r0) {}
  std::uint32_t reg(int index) override { return index == 0 ? r0_ : 0; }
  bool read_memory(std::uint32_t, std::span<std::uint8_t>) override { return false; }

 private:
  std::uint32_t r0_;
};

// Plan: a condition the board evaluates; one it cannot (unknown operation, or a
// memory read that fails) stops always; Z0 and Z1 at one address combine; a
// second insert replaces the conditions; z1 gives Z0's back.
TEST_F(GdbStubTest, BreakpointConditionsGoToTheBoard) {
  auto stops = [this](std::uint32_t r0) {
    const BreakCondition condition = target.condition(0x1000);
    if (!condition) return true;
    CoreWithR0 core(r0);
    return condition(core);
  };
  const std::string r0_is_7 = "Z0,1000,4;X7,26000022071327";  // reg 0, const8 7, equal, end
  EXPECT_EQ("OK", answer(r0_is_7));
  EXPECT_FALSE(stops(3));
  EXPECT_TRUE(stops(7));
  EXPECT_EQ("OK", answer(r0_is_7 + ";X5,2201130127"));  // or: 1 == float(...): unknown
  EXPECT_TRUE(stops(3));
  EXPECT_EQ("OK", answer(r0_is_7 + ";X3,221919"));  // or: *(1): the read fails
  EXPECT_TRUE(stops(3));
  // Several conditions as GDB sends them: back to back, no separator; any one true stops.
  EXPECT_EQ("OK", answer(r0_is_7 + "X7,26000022091327"));  // or r0 == 9
  EXPECT_FALSE(stops(3));
  EXPECT_TRUE(stops(7));
  EXPECT_TRUE(stops(9));
  EXPECT_EQ("OK", answer(r0_is_7 + "X7,26000022091327X5,2201130127"));  // and one unknown: GDB decides
  EXPECT_TRUE(stops(3));
  EXPECT_EQ("OK", answer(r0_is_7));
  EXPECT_FALSE(stops(3));
  EXPECT_EQ("OK", answer("Z1,1000,4"));
  EXPECT_TRUE(stops(3));
  EXPECT_EQ("OK", answer("z1,1000,4"));
  EXPECT_FALSE(stops(3));
  EXPECT_EQ("OK", answer("z0,1000,4"));
  EXPECT_TRUE(target.breakpoints().empty());
}

// Plan: each vCont form GDB sends (step one and continue the others, step one
// alone, continue one, all), legacy c and s with and without Hc, and bad threads.
TEST_F(GdbStubTest, ResumeGivesEachCoreItsMode) {
  using enum ResumeMode;
  struct Row {
    std::string_view select, packet;
    std::vector<ResumeMode> modes;
  };
  const Row kRows[] = {
      {"", "vCont;s:1;c", {Step, Continue}},
      {"", "vCont;s:2;c", {Continue, Step}},
      {"", "vCont;s:1", {Step, Stay}},
      {"", "vCont;c:2", {Stay, Continue}},
      {"", "vCont;c", {Continue, Continue}},
      {"", "vCont;C0b:1;c", {Continue, Continue}},
      {"", "vCont;c:-1", {Continue, Continue}},
      {"", "c", {Continue, Continue}},
      {"", "s", {Step, Stay}},
      {"", "S05", {Step, Stay}},
      {"Hc2", "s", {Stay, Step}},
      {"Hc2", "c", {Stay, Continue}},
      {"Hc-1", "c", {Continue, Continue}},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(std::string(row.select) + " " + std::string(row.packet));
    stub.client_arrived(false);  // forget the last Hc
    if (!row.select.empty()) {
      EXPECT_EQ("OK", answer(row.select));
    }
    run(row.packet);
    EXPECT_EQ(row.modes, target.resumes().back());
  }

  struct Refused {
    std::string_view packet, reply;
  };
  constexpr Refused kRefused[] = {
      {"vCont;c:3", "E05"}, {"vCont;x", "E01"}, {"vCont", "E01"}, {"vCont;", "E01"},
      {"C", "E01"},         {"Cxyz", "E01"},    {"czz", "E01"},
  };
  for (const auto& row : kRefused) {
    SCOPED_TRACE(row.packet);
    EXPECT_EQ(row.reply, answer(row.packet));
  }
  EXPECT_EQ("vCont;c;C;s;S;t", answer("vCont?"));
  EXPECT_EQ("E01", answer("vCont;t;s:1")) << "t is for non-stop mode only";
}

// GDB does not send Hg again after a stop: the stopped thread is then selected.
TEST_F(GdbStubTest, AStopSelectsTheThreadThatStoppedForRegisters) {
  EXPECT_EQ("OK", answer("Hg2"));
  EXPECT_EQ("00001100", answer("pf"));
  target.queue_stop({.core = 0, .kind = StopKind::Breakpoint, .pc = 0x1004});
  run("vCont;c");
  EXPECT_EQ("00001004", answer("pf"));
  EXPECT_EQ("00001004", answer("g").substr(15 * 8, 8));
  EXPECT_EQ("QC1", answer("qC"));
}

TEST_F(GdbStubTest, ContinueAtAnAddressSetsPcFirst) {
  run("c2000");
  EXPECT_EQ(0x2000u, target.reg(0, 15));
}

TEST_F(GdbStubTest, AnInterruptNamesAThreadThatRan) {
  Reply stop = run("vCont;c:2");  // the fake names core 0 for every interrupt
  EXPECT_NE(std::string::npos, stop.packet.find("thread:2;")) << stop.packet;
  EXPECT_TRUE(stop.packet.starts_with("T02"));
  EXPECT_EQ(stop.packet, answer("?"));
  EXPECT_EQ("QC2", answer("qC"));
}

// Ctrl-C right after `continue`: GDB may send the interrupt byte before its
// resume. The resume that follows ends at once with the interrupt's stop, naming a
// thread it resumed, and the board does not run; the next resume runs as usual.
TEST_F(GdbStubTest, AnInterruptWhileStoppedEndsTheNextResumeAtOnce) {
  struct Row {
    std::string_view resume, thread;
  };
  constexpr Row kRows[] = {{"c", "thread:1;"}, {"vCont;c", "thread:1;"}, {"vCont;s:2", "thread:2;"},
                           {"vCont;c:2", "thread:2;"}, {"s", "thread:1;"}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.resume);
    const std::size_t resumes = target.resumes().size();
    stub.interrupt();
    Reply stop = send(row.resume);
    EXPECT_EQ(Next::Answer, stop.next);
    EXPECT_TRUE(stop.packet.starts_with("T02")) << stop.packet;
    EXPECT_NE(std::string::npos, stop.packet.find(row.thread)) << stop.packet;
    EXPECT_EQ(resumes, target.resumes().size()) << "the board did not run";
    EXPECT_FALSE(stub.running());
    target.queue_stop({.core = 0, .kind = StopKind::Breakpoint, .pc = 0x1100});
    EXPECT_TRUE(run("vCont;c").packet.starts_with("T05")) << "one interrupt ends one resume";
  }
}

// GDB's Ctrl-C while it steps a thread over a breakpoint: the step's stop comes
// first, and GDB, which takes it as the step's end, resumes and waits for the
// interrupt's stop. It ends that resume, as a pending SIGINT would.
TEST_F(GdbStubTest, AnInterruptOvertakenByAStepEndsTheNextResume) {
  target.queue_stop({.core = 1, .kind = StopKind::Stepped, .pc = 0x1104});
  EXPECT_EQ(Next::AwaitStop, send("vCont;s:2").next);
  stub.interrupt();
  auto step = target.wait_for_stop(std::chrono::milliseconds(100));
  ASSERT_TRUE(step.has_value());
  EXPECT_TRUE(stub.stopped(*step).packet.starts_with("T05"));
  Reply next = send("vCont;c");
  EXPECT_EQ(Next::Answer, next.next);
  EXPECT_TRUE(next.packet.starts_with("T02")) << next.packet;
  target.queue_stop({.core = 0, .kind = StopKind::Breakpoint, .pc = 0x1010});
  EXPECT_TRUE(run("vCont;c").packet.starts_with("T05")) << "one interrupt ends one resume";
}

// After `monitor resume` GDB believes the cores stopped: its interrupt, sent just
// before its next resume, stops them and ends that resume too.
TEST_F(GdbStubTest, AnInterruptWhileRunningUnwatchedEndsTheNextResume) {
  target.hold_next_run();
  EXPECT_EQ("OK", send("qRcmd," + encode_hex(std::string_view("resume"))).packet);
  ASSERT_EQ(RunState::Unwatched, stub.state());
  stub.interrupt();
  auto quiet = stub.take_stop(std::chrono::milliseconds(100));
  ASSERT_TRUE(quiet.has_value());
  EXPECT_EQ(Next::Silent, stub.stopped(*quiet).next) << "nobody waits for the unwatched cores' stop";
  Reply stop = send("vCont;c");
  EXPECT_EQ(Next::Answer, stop.next);
  EXPECT_TRUE(stop.packet.starts_with("T02")) << stop.packet;
}

// The mode cannot change under running cores: the session would believe them stopped.
// Non-stop: `monitor halt` and `monitor reset` stop each running thread first and
// GDB is told of each stop; running cores behind GDB's back is refused.
TEST_F(GdbStubTest, NonStopMonitorCommandsStopEachThreadAndTellGdb) {
  auto monitor = [&](std::string_view command) { return send("qRcmd," + encode_hex(command)); };
  EXPECT_EQ("OK", answer("QNonStop:1"));
  answer("?");
  answer("vStopped");
  answer("vStopped");
  for (std::string_view command : {"halt", "reset"}) {
    SCOPED_TRACE(command);
    target.hold_next_run();
    EXPECT_EQ("OK", answer("vCont;c:2"));
    ASSERT_TRUE(target.core_running(1));
    const int reloads = target.reloads();
    Reply reply = monitor(command);
    EXPECT_EQ("OK", reply.packet);
    EXPECT_FALSE(target.core_running(1));
    EXPECT_TRUE(reply.notification.starts_with("T00")) << reply.notification;
    EXPECT_EQ("OK", answer("vStopped"));
    EXPECT_EQ(command == "reset" ? reloads + 1 : reloads, target.reloads());
  }
  for (std::string_view command : {"resume", "reset run"}) {
    Reply refused = monitor(command);
    ASSERT_EQ(1u, refused.console.size()) << command;
    EXPECT_NE(std::string::npos, refused.console[0].find("continue -a")) << command;
    EXPECT_FALSE(target.core_running(0));
  }
}

TEST_F(GdbStubTest, TheModeChangesOnlyWithEveryCoreStopped) {
  EXPECT_EQ("OK", answer("QNonStop:1"));
  answer("?");
  target.hold_next_run();
  EXPECT_EQ("OK", answer("vCont;c:2"));
  EXPECT_TRUE(answer("QNonStop:0").starts_with("E.the cores are running")) << "non-stop core 2 runs";
  EXPECT_TRUE(stub.non_stop());
  EXPECT_EQ("OK", answer("vCont;t:2"));
  stub.core_stopped(*target.wait_for_core_stop(std::chrono::milliseconds(100)));
  EXPECT_EQ("OK", answer("QNonStop:0"));
  target.hold_next_run();
  EXPECT_EQ(Next::AwaitStop, send("vCont;c").next);
  EXPECT_TRUE(answer("QNonStop:1").starts_with("E.")) << "all-stop cores run";
}

// Non-stop GDB resumes with vCont only; a legacy resume would start cores whose
// stops nobody takes (the dispatch fuzzer's board then never stopped).
TEST_F(GdbStubTest, NonStopRefusesTheLegacyResumePackets) {
  EXPECT_EQ("OK", answer("QNonStop:1"));
  answer("?");
  for (std::string_view packet : {"c", "s", "C05", "S05", "c20004"}) {
    SCOPED_TRACE(packet);
    EXPECT_TRUE(answer(packet).starts_with("E.")) << "refused with its reason";
    EXPECT_FALSE(target.core_running(0));
    EXPECT_FALSE(target.core_running(1));
  }
}

TEST_F(GdbStubTest, WhileRunningOnlyMemoryAndQueriesAreServed) {
  EXPECT_EQ(Next::AwaitStop, send("vCont;c").next);
  EXPECT_TRUE(stub.running());
  struct Row {
    std::string_view packet, reply;
  };
  constexpr Row kRows[] = {
      {"g", "E06"}, {"p0", "E06"},   {"P0=00000000", "E06"}, {"?", "E06"}, {"c", "E06"},
      {"vCont;c", "E06"}, {"Z0,1000,4", "E06"}, {"D", "E06"},  {"Hg1", "OK"},
      {"m0,2", "0001"}, {"M0,1:ff", "OK"},  {"qfThreadInfo", "m1,2"},  {"T1", "OK"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.packet);
    EXPECT_EQ(row.reply, answer(row.packet));
  }
  stub.interrupt();
  auto event = target.wait_for_stop(std::chrono::milliseconds(100));
  ASSERT_TRUE(event.has_value());
  stub.stopped(*event);
  EXPECT_FALSE(stub.running());
}

// Plan: one row per stop kind and per watch kind, the two breakpoint origins, and
// faults with and without the board's own detail line.
TEST(StopReply, EachStopKindTellsItsSignalAndReason) {
  struct Row {
    const char* name;
    StopEvent event;
    BreakOrigin origin;
    std::string_view packet;
    std::string_view console;
  };
  const Row kRows[] = {
      {"interrupt", {.core = 0, .kind = StopKind::Interrupted}, BreakOrigin::Software, "T02thread:1;", ""},
      {"software breakpoint", {.core = 1, .kind = StopKind::Breakpoint, .pc = 0x1040}, BreakOrigin::Software,
       "T05swbreak:;thread:2;", ""},
      {"hardware breakpoint", {.core = 0, .kind = StopKind::Breakpoint}, BreakOrigin::Hardware, "T05hwbreak:;thread:1;", ""},
      {"write watch", {.kind = StopKind::Watchpoint, .address = 0x2a40, .watch = WatchKind::Write},
       BreakOrigin::Software, "T05watch:2a40;thread:1;", ""},
      {"read watch", {.kind = StopKind::Watchpoint, .address = 0x10, .watch = WatchKind::Read},
       BreakOrigin::Software, "T05rwatch:10;thread:1;", ""},
      {"access watch", {.kind = StopKind::Watchpoint, .address = 0, .watch = WatchKind::Access},
       BreakOrigin::Software, "T05awatch:0;thread:1;", ""},
      {"step", {.core = 1, .kind = StopKind::Stepped}, BreakOrigin::Software, "T05thread:2;", ""},
      {"halt", {.kind = StopKind::Halted, .pc = 0x1090}, BreakOrigin::Software, "T05thread:1;",
       "core 0 halted in _exit.crt0 at pc 0x00001090"},
      {"bad access", {.kind = StopKind::Fault, .pc = 0x1200, .address = 0x40000000}, BreakOrigin::Software,
       "T0bthread:1;", "core 0: bad access at pc 0x00001200, address 0x40000000"},
      {"undefined instruction", {.core = 1, .kind = StopKind::Fault, .pc = 0x1300, .fault = FaultKind::UndefinedInstruction},
       BreakOrigin::Software, "T04thread:2;", "core 1: undefined instruction at pc 0x00001300, address 0x00000000"},
      {"stack overflow", {.kind = StopKind::Fault, .detail = "core 0: stack overflow at pc 0x10", .fault = FaultKind::StackOverflow},
       BreakOrigin::Software, "T0bthread:1;", "core 0: stack overflow at pc 0x10"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.packet, stop_reply(row.event, row.origin, {}, thread_id_text(row.event.core, false)));
    EXPECT_EQ(row.console, stop_console_line(row.event));
  }
  const ExpeditedRegister registers[] = {{13, 0x1234}, {15, 0xabcdef01}};
  EXPECT_EQ("T050d:00001234;0f:abcdef01;thread:p1.2;",
            stop_reply({.core = 1, .kind = StopKind::Stepped}, BreakOrigin::Software, registers, "p1.2"));
}

TEST_F(GdbStubTest, StopsCarryTheRegistersAndTheConsoleLine) {
  target.queue_stop({.core = 0, .kind = StopKind::Fault, .pc = 0x1200, .address = 0x40000000});
  Reply stop = run("vCont;c");
  EXPECT_EQ("T0b0b:1000000b;0d:00008000;0e:1000000e;0f:00001004;thread:1;", stop.packet);
  ASSERT_EQ(1u, stop.console.size());
  EXPECT_EQ("core 0: bad access at pc 0x00001200, address 0x40000000\n", stop.console[0]);

  EXPECT_EQ("OK", answer("Z1,1010,4"));
  stop = run("vCont;c");
  EXPECT_NE(std::string::npos, stop.packet.find("hwbreak:;")) << stop.packet;
}

TEST_F(GdbStubTest, TargetDescriptionReadsInPieces) {
  std::string document;
  for (std::uint32_t offset = 0;;) {
    std::string reply = answer("qXfer:features:read:target.xml:" + hex_number(offset) + ",100");
    ASSERT_FALSE(reply.empty());
    ASSERT_TRUE(reply[0] == 'm' || reply[0] == 'l') << reply;
    auto part = unescape_binary(std::string_view(reply).substr(1));
    ASSERT_TRUE(part.has_value());
    document.append(part->begin(), part->end());
    offset += static_cast<std::uint32_t>(part->size());
    if (reply[0] == 'l') break;
  }
  EXPECT_EQ(target_xml(), document);
  EXPECT_NE(std::string::npos, document.find("<architecture>arm</architecture>"));
  EXPECT_NE(std::string::npos, document.find(R"(<reg name="cpsr" bitsize="32" regnum="25"/>)"));

  struct Row {
    std::string_view packet, reply;
  };
  constexpr Row kRows[] = {
      {"qXfer:features:read:target.xml:ffff,10", "l"},
      {"qXfer:features:read:other.xml:0,10", "E00"},
      {"qXfer:features:read:target.xml:0", "E01"},
      {"qXfer:features:read:target.xml", "E01"},
      {"qXfer:auxv:read::0,10", ""},
      {"qXfer:features:write:target.xml:0:", ""},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.packet);
    EXPECT_EQ(row.reply, answer(row.packet));
  }
}

// The memory map as GDB reads it, in pieces: every region of the target, the
// read-only ones as ROM; writes into those are refused with the reason, and the
// bytes stay as they were.
TEST_F(GdbStubTest, MemoryMapNamesTheRegionsAndRomRefusesWrites) {
  target.regions = {{"RAM", 0, 0x8000, true}, {"test ROM", 0x8000, 0x100, false}};
  std::string document;
  for (std::uint32_t offset = 0;;) {
    std::string reply = answer("qXfer:memory-map:read::" + hex_number(offset) + ",40");
    ASSERT_TRUE(!reply.empty() && (reply[0] == 'm' || reply[0] == 'l')) << reply;
    auto part = unescape_binary(std::string_view(reply).substr(1));
    ASSERT_TRUE(part.has_value());
    document.append(part->begin(), part->end());
    offset += static_cast<std::uint32_t>(part->size());
    if (reply[0] == 'l') break;
  }
  EXPECT_NE(std::string::npos, document.find("<!DOCTYPE memory-map PUBLIC"));
  EXPECT_NE(std::string::npos, document.find("<memory type=\"ram\" start=\"0x0\" length=\"0x8000\"/>\n  "
                                             "<memory type=\"rom\" start=\"0x8000\" length=\"0x100\"/>\n</memory-map>"))
      << document;
  EXPECT_EQ("E00", answer("qXfer:memory-map:read:x:0,10"));  // the map has no annex

  const std::string refused = "E.0x00008000 is in the test ROM (0x00008000 to 0x000080ff), which is read-only";
  struct Row {
    std::string_view packet, reply;
  };
  const Row kRows[] = {
      {"M8000,1:ff", refused},
      {"M7ffe,4:ffffffff", refused},  // the part in RAM is not written either
      {"X8000,1:\xff", refused},
      {"M80fc,4:ffffffff", "E.0x000080fc is in the test ROM (0x00008000 to 0x000080ff), which is read-only"},
      {"M7ffc,4:ffffffff", "OK"},  // up to the ROM's first byte
      {"M8100,2:ffff", "OK"},      // past its last
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.packet);
    EXPECT_EQ(row.reply, answer(row.packet));
  }
  EXPECT_EQ("0001", answer("m8000,2"));  // the ROM as it was
}

TEST_F(GdbStubTest, SessionQueries) {
  struct Row {
    std::string_view packet, reply;
  };
  constexpr Row kRows[] = {
      {"qSupported:swbreak+;hwbreak+;qRelocInsn+;fork-events+;vfork-events+;exec-events+;"
       "vContSupported+;QThreadEvents+;no-resumed+;memory-tagging+;xmlRegisters=i386",
       "PacketSize=4000;qXfer:features:read+;qXfer:memory-map:read+;vContSupported+;QStartNoAckMode+;swbreak+;hwbreak+;"
       "ConditionalBreakpoints+;QNonStop+;ReverseStep+;ReverseContinue+"},
      {"vMustReplyEmpty", ""},
      {"qAttached", "1"},
      {"qAttached:a410", "1"},
      {"qOffsets", "Text=1000;Data=1000;Bss=1000"},
      {"qSymbol::", "OK"},
      {"qTStatus", ""},
      {"qfThreadInfo", "m1,2"},
      {"qsThreadInfo", "l"},
      {"qC", "QC1"},
      {"T1", "OK"},
      {"T2", "OK"},
      {"T3", "E05"},
      {"T0", "E01"},
      {"Tzz", "E01"},
      {"qThreadExtraInfo,2", "7365636f6e64617279"},  // "secondary"
      {"qThreadExtraInfo,5", "E05"},
      {"qThreadExtraInfo", "E01"},
      {"Hg0", "OK"},
      {"Hg-1", "OK"},
      {"Hgp0.0", "OK"},
      {"Hc-1", "OK"},
      {"Hg3", "E05"},
      {"Hx1", "E01"},
      {"H", "E01"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.packet.substr(0, 30));
    EXPECT_EQ(row.reply, answer(row.packet));
  }
  target.set_core_count(1);
  EXPECT_EQ("m1", answer("qfThreadInfo"));
  EXPECT_EQ("E05", answer("T2"));
}

// The server offers what the target's roles do: without per-core control no
// non-stop; without a history the reverse packets are offered all the same (GDB
// sends them only then) and answered with the reason.
TEST_F(GdbStubTest, WhatTheTargetLacksIsNotOfferedOrSaysWhy) {
  const std::string kNoHistory =
      "E.the board keeps no history (served --free-running or --history 0): serve it without those to execute "
      "backwards";
  EXPECT_EQ(kNoHistory, answer("bs"));
  EXPECT_EQ(kNoHistory, answer("bc"));
  EXPECT_EQ(std::vector<std::vector<ResumeMode>>{}, target.resumes()) << "nothing ran";

  target.drop_non_stop();
  GdbStub all_stop_only(target, log);
  const Reply features = dispatch(all_stop_only, "qSupported:swbreak+");
  EXPECT_EQ(std::string::npos, features.packet.find("QNonStop+")) << features.packet;
  EXPECT_NE(std::string::npos, features.packet.find(";ReverseStep+;ReverseContinue+")) << features.packet;
  EXPECT_EQ("E07", dispatch(all_stop_only, "QNonStop:1").packet);
  EXPECT_EQ("OK", dispatch(all_stop_only, "QNonStop:0").packet);
  EXPECT_FALSE(all_stop_only.non_stop());
}

// A client that offers multiprocess gets "p1.T" ids everywhere it reads one, and
// its process-wide selectors work.
TEST_F(GdbStubTest, MultiprocessClientsGetProcessQualifiedThreadIds) {
  EXPECT_TRUE(answer("qSupported:multiprocess+;swbreak+").ends_with(";multiprocess+"));
  struct Row {
    std::string_view packet, reply;
  };
  constexpr Row kRows[] = {
      {"qfThreadInfo", "mp1.1,p1.2"}, {"Hgp1.2", "OK"},  {"qC", "QCp1.2"},   {"Tp1.2", "OK"},
      {"Tp1.3", "E05"},               {"Tp2.1", "E01"},  {"Hcp1.-1", "OK"},  {"Hgp0.0", "OK"},
      {"qProcessInfo", "pid:1;triple:61726d65622d6e6f6e652d65616269;endian:big;ptrsize:4;ostype:unknown;vendor:unknown;"},
      {"qHostInfo", "triple:61726d65622d6e6f6e652d65616269;endian:big;ptrsize:4;ostype:unknown;vendor:unknown;"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.packet);
    EXPECT_EQ(row.reply, answer(row.packet));
  }
  Reply stop = run("vCont;s:p1.2");
  EXPECT_TRUE(stop.packet.ends_with("thread:p1.2;")) << stop.packet;
  EXPECT_EQ((std::vector<ResumeMode>{ResumeMode::Stay, ResumeMode::Step}), target.resumes().back());
  stop = run("vCont;c:p1.-1");
  EXPECT_EQ((std::vector<ResumeMode>{ResumeMode::Continue, ResumeMode::Continue}), target.resumes().back());

  stub.client_arrived(false);  // the next client starts without
  EXPECT_EQ("m1,2", answer("qfThreadInfo"));
}

// Packets the server does not offer get the empty reply, never an error or a crash.
TEST_F(GdbStubTest, UnknownPacketsGetTheEmptyReply) {
  constexpr std::string_view kUnknown[] = {
      "qL1200000000000000000", "bx", "qTfV",
      "vFile:open:6a7573742070726f62696e67,0,1c0", "qXfer", "", "\x7f", "qSupportedx", "vCon",
  };
  for (auto packet : kUnknown) {
    SCOPED_TRACE(packet);
    EXPECT_EQ("", answer(packet));
  }
}

TEST_F(GdbStubTest, MonitorCommandsShowTheirTextThenAnswer) {
  Reply reply = send("qRcmd," + encode_hex(std::string_view("hello")));
  EXPECT_EQ("OK", reply.packet);
  EXPECT_EQ(std::vector<std::string>{"hello from the board\n"}, reply.console);

  reply = send("qRcmd," + encode_hex(std::string_view("nonsense")));
  EXPECT_EQ("OK", reply.packet) << "an unknown command answers with the list";
  ASSERT_EQ(1u, reply.console.size());
  EXPECT_TRUE(reply.console[0].starts_with("unknown monitor command: nonsense\nmonitor commands:\n  reset "))
      << reply.console[0];

  reply = send("qRcmd," + encode_hex(std::string_view("long")));
  EXPECT_EQ(std::vector<std::string>{std::string(1500, 'x') + "\n"}, reply.console);  // a newline added

  EXPECT_EQ("E08", answer("qRcmd," + encode_hex(std::string_view("throw"))));  // contained
  EXPECT_NE(std::string::npos, log.str().find("monitor failed inside"));
  EXPECT_EQ("E01", answer("qRcmd,6"));
  EXPECT_EQ("E01", answer("qRcmd,zz"));
  EXPECT_EQ("E01", answer("qRcmd"));
}

// Plan: each probe command with its forms, the limits of its operands, and what it
// does while the cores run (memory yes, registers no). A refusal is its reason
// then OK, so that GDB shows the reason alone.
TEST_F(GdbStubTest, ProbeMonitorCommands) {
  struct Row {
    std::string_view command, reply, console;
  };
  const auto monitor = [&](std::string_view command) {
    Reply reply = send("qRcmd," + encode_hex(command));
    return std::pair{reply.packet, reply.console.empty() ? std::string() : reply.console[0]};
  };
  const Row kRows[] = {
      {"mdw 0x100 2", "OK", "0x00000100: 00010203 04050607\n"},
      {"mdw 256", "OK", "0x00000100: 00010203\n"},
      {"mdh 0x101 3", "OK", "0x00000101: 0102 0304 0506\n"},
      {"mdb 0x1ff 2", "OK", "0x000001ff: ff 00\n"},
      {"mdb 0x100 33", "OK", "0x00000100: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13 14 15 16 17 18 19 1a "
                             "1b 1c 1d 1e 1f\n0x00000120: 20\n"},
      {"mww 0x200 0xcafef00d", "OK", ""},
      {"mdw 0x200", "OK", "0x00000200: cafef00d\n"},
      {"mwh 0x202 4660", "OK", ""},
      {"mwb 0x200 0x7", "OK", ""},
      {"mdw 0x200", "OK", "0x00000200: 07fe1234\n"},
      {"mwb 0x200 256", "OK", "0x100 does not fit in 8 bits\n"},
      {"mwh 0x200 0x10000", "OK", "0x10000 does not fit in 16 bits\n"},
      {"mdw 0xfffc 2", "OK", "no memory at 0x0000fffc (8 bytes)\n"},
      {"mdw 0xfffffffc 2", "OK", "no memory at 0xfffffffc (8 bytes)\n"},
      {"mdw 0x100 0", "OK", "COUNT from 1 to 4096\n"},
      {"mdb 0x100 0x4001", "OK", "COUNT from 1 to 16384\n"},
      {"mww 0x10000 1", "OK", "no memory at 0x00010000\n"},
      {"mdw", "OK", "usage: md[whb] ADDR [COUNT]\n"},
      {"mdw 0x1g", "OK", "usage: md[whb] ADDR [COUNT] (numbers in decimal or 0x hex)\n"},
      {"mww 0x100", "OK", "usage: mw[whb] ADDR VALUE\n"},
      {"reg pc", "OK", "pc (/32): 0x00001004\n"},
      {"reg r15", "OK", "pc (/32): 0x00001004\n"},
      {"reg r3 0x77", "OK", "r3 (/32): 0x00000077\n"},
      {"reg cpsr", "OK", "cpsr (/32): 0x000002d3\n"},
      {"reg f0", "OK", "no register 'f0'; registers: r0-r12, sp, lr, pc, cpsr\n"},
      {"reg pc x", "OK", "'x' is not a number\n"},
      {"reset sideways", "OK", "usage: reset [halt|run]\n"},
      {"halt", "OK", "already halted\nprimary: pc 0x00001004\nsecondary: pc 0x00001100\n"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.command);
    EXPECT_EQ(std::pair(std::string(row.reply), std::string(row.console)), monitor(row.command));
  }
  EXPECT_EQ(0x77u, target.reg(0, 3));
  EXPECT_TRUE(monitor("reg").second.starts_with("primary:\nr0 (/32): 0x10000000\nr1 (/32): "));

  target.hold_next_run();
  EXPECT_EQ(std::pair(std::string("OK"), std::string("running; 'monitor halt', or 'continue' and Ctrl-C in GDB, stops the cores\n")),
            monitor("resume"));
  EXPECT_TRUE(stub.running());
  EXPECT_EQ("0x00000100: 00010203\n", monitor("mdw 0x100").second) << "memory while running";
  EXPECT_EQ(std::pair(std::string("OK"), std::string("the cores are running: 'monitor halt' first\n")),
            monitor("reg pc"));
  EXPECT_EQ("already running\n", monitor("resume").second);
  EXPECT_TRUE(monitor("halt").second.starts_with("halted\n"));
  EXPECT_FALSE(stub.running());

  EXPECT_EQ("image reloaded; cores at their entry points\n", monitor("reset").second);
  EXPECT_EQ(1, target.reloads());
  target.hold_next_run();
  EXPECT_EQ("image reloaded; cores running from their entry points\n", monitor("reset run").second);
  EXPECT_TRUE(stub.running());
  EXPECT_EQ("image reloaded; cores at their entry points\n", monitor("reset halt").second);
  EXPECT_FALSE(stub.running());
  EXPECT_EQ(3, target.reloads());
}

TEST_F(GdbStubTest, DetachResumesTheBoardWithoutTheClientsBreakpoints) {
  EXPECT_EQ("OK", answer("Z0,1010,4"));
  EXPECT_EQ("OK", answer("Z2,100,4"));
  Reply reply = send("D");
  EXPECT_EQ(Next::AnswerAndClose, reply.next);
  EXPECT_EQ("OK", reply.packet);
  EXPECT_TRUE(target.breakpoints().empty());
  EXPECT_EQ(0u, target.watchpoint_count());
  EXPECT_TRUE(stub.running());
  EXPECT_EQ((std::vector<ResumeMode>{ResumeMode::Continue, ResumeMode::Continue}), target.resumes().back());

  // The next client finds it stopped again.
  EXPECT_TRUE(stub.stop_for_client(std::chrono::seconds(1)));
  EXPECT_FALSE(stub.running());
  EXPECT_EQ("E01", answer("Dx"));
}

TEST_F(GdbStubTest, KillResetsTheBoardAndClosesOutsideExtendedMode) {
  EXPECT_EQ("OK", answer("Z0,1010,4"));
  Reply reply = send("k");
  EXPECT_EQ(Next::Close, reply.next);
  EXPECT_EQ(1, target.reloads());
  EXPECT_TRUE(target.breakpoints().empty());
  EXPECT_FALSE(stub.running());
  EXPECT_TRUE(target.resumes().empty());
  EXPECT_EQ("OK", answer("vKill;1"));  // GDB's kill with multiprocess ids
  EXPECT_EQ(2, target.reloads());
  EXPECT_EQ(Next::AnswerAndClose, send("D;1").next);
}

// run, kill, run again, detach and attach, all on one connection in extended mode.
TEST_F(GdbStubTest, ExtendedModeRunsKillsDetachesAndAttachesOnOneConnection) {
  EXPECT_EQ("OK", answer("!"));
  EXPECT_EQ("OK", answer("Z0,1010,4"));
  run("vCont;c");
  std::string started = answer("vRun;");
  EXPECT_TRUE(started.starts_with("T05")) << started;
  EXPECT_NE(std::string::npos, started.find("0f:00001004;")) << "pc at the entry: " << started;
  EXPECT_EQ(1, target.reloads());
  EXPECT_TRUE(target.breakpoints().empty()) << "GDB inserts its breakpoints anew after a run";
  EXPECT_EQ(started, answer("?"));

  EXPECT_EQ("OK", answer("vKill;1"));
  EXPECT_EQ("l", answer("qfThreadInfo")) << "no process until the next run";
  EXPECT_EQ("W00", answer("?"));
  EXPECT_EQ(Next::Silent, send("k").next);
  EXPECT_EQ(Next::Silent, send("R00").next);
  EXPECT_EQ(4, target.reloads());
  EXPECT_TRUE(answer("vRun;736965766500;x").starts_with("T05"));  // a named program runs the image all the same

  Reply detached = send("D;1");
  EXPECT_EQ(Next::Answer, detached.next);
  EXPECT_EQ("OK", detached.packet);
  EXPECT_TRUE(stub.running());
  EXPECT_FALSE(stub.awaiting_stop());
  EXPECT_EQ("E06", answer("g"));
  EXPECT_EQ("0001", answer("m0,2"));
  std::string attached = answer("vAttach;1");
  EXPECT_TRUE(attached.starts_with("T05")) << attached;
  EXPECT_FALSE(stub.running());
  EXPECT_EQ("m1,2", answer("qfThreadInfo"));

  struct Row {
    std::string_view packet, reply;
  };
  constexpr Row kRows[] = {
      {"vAttach;2", "E01"}, {"vAttach", "E01"}, {"vKill;5", "E01"}, {"vRun", "E01"}, {"!x", "E01"}, {"D;7", "E01"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.packet);
    EXPECT_EQ(row.reply, answer(row.packet));
  }
}

// Non-stop: vCont answers OK at once, stops queue behind the one GDB has not taken
// (vStopped takes them in order), a requested stop carries signal 0, `?` tells the
// first stopped core and holds the other back for a notification.
TEST_F(GdbStubTest, NonStopQueuesStopsForVStopped) {
  EXPECT_EQ("E01", answer("QNonStop:2"));
  EXPECT_EQ("OK", answer("QNonStop:1"));
  EXPECT_TRUE(stub.non_stop());
  EXPECT_TRUE(answer("?").ends_with("thread:1;"));
  Reply taken = send("vStopped");
  EXPECT_EQ("OK", taken.packet);
  EXPECT_TRUE(taken.notification.starts_with("T00")) << "core 1 told after the sequence: " << taken.notification;
  EXPECT_TRUE(taken.notification.ends_with("thread:2;"));
  EXPECT_EQ("OK", answer("vStopped"));

  target.hold_next_run();
  EXPECT_EQ("OK", answer("vCont;c:2"));
  EXPECT_EQ((std::vector<ResumeMode>{ResumeMode::Stay, ResumeMode::Continue}), target.resumes().back());
  EXPECT_EQ("OK", answer("vCont;t:2"));
  auto first = stub.core_stopped(*target.wait_for_core_stop(std::chrono::milliseconds(100)));
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->starts_with("T00")) << *first;
  EXPECT_FALSE(stub.core_stopped({.core = 1, .kind = StopKind::Breakpoint, .pc = 0x1100}).has_value())
      << "the second waits for vStopped";
  EXPECT_TRUE(answer("vStopped").starts_with("T05"));
  EXPECT_EQ("OK", answer("vStopped"));
  EXPECT_EQ("00001100", answer("pf")) << "registers of the core that stopped last";
  EXPECT_EQ("OK", answer("QNonStop:0"));
}

// A stop nobody waits for is kept for `?`, not sent; a resume of cores running
// unwatched stops them first.
TEST_F(GdbStubTest, UnwatchedCoresStopQuietlyAndAResumeTakesThemOver) {
  target.queue_stop({.core = 1, .kind = StopKind::Breakpoint, .pc = 0x1100});
  stub.start_all();
  EXPECT_EQ(Next::Silent, stub.stopped(*target.wait_for_stop(std::chrono::milliseconds(100))).next);
  EXPECT_FALSE(stub.running());
  EXPECT_TRUE(answer("?").ends_with("swbreak:;thread:2;"));

  target.hold_next_run();
  stub.start_all();
  EXPECT_EQ("E06", answer("p0"));
  EXPECT_EQ("OK", answer("Z0,1010,4")) << "inserted after stopping the cores";
  EXPECT_FALSE(stub.running());
  EXPECT_EQ(Next::AwaitStop, send("vCont;c").next);
  EXPECT_TRUE(stub.awaiting_stop());
  EXPECT_EQ("E06", answer("Z0,1020,4"));  // a client waits for this run's stop
  target.interrupt();
  stub.stopped(*target.wait_for_stop(std::chrono::milliseconds(100)));

  // GDB takes any answer to Hc as done: the selection holds for its next resume.
  target.hold_next_run();
  stub.start_all();
  EXPECT_EQ("OK", answer("Hc2"));
  run("s");
  EXPECT_EQ((std::vector<ResumeMode>{ResumeMode::Stay, ResumeMode::Step}), target.resumes().back());
}

TEST_F(GdbStubTest, AClientLeavingWhileRunningTakesItsPointsAndTheBoardRunsOn) {
  EXPECT_EQ("OK", answer("Z2,100,4"));
  target.hold_next_run();
  EXPECT_EQ(Next::AwaitStop, send("vCont;c:2").next);
  stub.client_left();
  EXPECT_EQ(0u, target.watchpoint_count());
  EXPECT_TRUE(stub.running());
  EXPECT_EQ(2u, target.resumes().size());
  EXPECT_EQ((std::vector<ResumeMode>{ResumeMode::Stay, ResumeMode::Continue}), target.resumes().back());
}

TEST_F(GdbStubTest, AClientLeavingWhenTheBoardStoppedByItselfLeavesItStopped) {
  EXPECT_EQ("OK", answer("Z0,1010,4"));
  EXPECT_EQ(Next::AwaitStop, send("vCont;c").next);  // the fake stops at the breakpoint
  stub.client_left();
  EXPECT_TRUE(target.breakpoints().empty());
  EXPECT_FALSE(stub.running());
  EXPECT_EQ(1u, target.resumes().size());
  stub.client_arrived(false);
  EXPECT_TRUE(answer("?").starts_with("T05")) << "the next client hears of the breakpoint";
}

}  // namespace
}  // namespace simboard::gdb
