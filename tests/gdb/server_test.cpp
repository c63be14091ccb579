// The server over real loopback sockets against the fake board: a GDB-like
// session, malformed input of every kind, interrupts, and clients coming and going.
// One file for the one unit, the server, whose cases share the socket fixture.
#include "server.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <thread>

#include "fake_target.hpp"
#include "raw_client.hpp"
#include "server_thread.hpp"

namespace simboard::gdb {
namespace {

using namespace std::chrono_literals;
using testing::FakeTarget;
using testing::RawClient;
using testing::ServerThread;

// Runs one server per test on a port the system picks. The server is declared last, so it is
// destroyed before the streams and the target its thread uses.
class GdbServerTest : public ::testing::Test {
 protected:
  void start(bool running = false) {
    ServerOptions options;
    options.port = 0;
    options.start_running = running;
    options.out = &out;
    options.log = &log;
    server = std::make_unique<ServerThread>(target, options);
  }
  void SetUp() override { start(); }

  // A connect succeeds as soon as the system has queued the connection, before the server has
  // taken it. Tests that need a client to be the attached one therefore make a request first and
  // check the reply.
  RawClient connect() { return RawClient(server->port()); }

  // The packets GDB 13 sends on `target remote`, with the answers it must get;
  // each client checks it still gets them.
  void expect_clean_session(RawClient& client) {
    struct Row {
      std::string_view packet, reply;
    };
    // The order matters: the first row announces multiprocess, which is why later thread ids read
    // p1.1 and not 1, and the rows after QStartNoAckMode run without acks. The m0,4 row needs the
    // first four bytes of memory to be untouched by the test.
    constexpr Row kRows[] = {
        {"qSupported:multiprocess+;swbreak+;hwbreak+;qRelocInsn+;xmlRegisters=i386",
         "PacketSize=4000;qXfer:features:read+;qXfer:memory-map:read+;vContSupported+;QStartNoAckMode+;swbreak+;hwbreak+;"
         "ConditionalBreakpoints+;QNonStop+;ReverseStep+;ReverseContinue+;multiprocess+"},
        {"vMustReplyEmpty", ""},
        {"QStartNoAckMode", "OK"},
        {"Hg0", "OK"},
        {"qTStatus", ""},
        {"qfThreadInfo", "mp1.1,p1.2"},
        {"qsThreadInfo", "l"},
        {"qAttached", "1"},
        {"Hc-1", "OK"},
        {"qC", "QCp1.1"},
        {"qOffsets", "Text=1000;Data=1000;Bss=1000"},
        {"m0,4", "00010203"},
        {"qSymbol::", "OK"},
    };
    for (const auto& row : kRows) {
      SCOPED_TRACE(row.packet);
      EXPECT_EQ(row.reply, client.request(row.packet).value_or("(no reply)"));
      // Changed only after the reply, because the OK is still acknowledged. The client stays
      // without acks when this helper returns.
      if (row.packet == "QStartNoAckMode") client.ack_mode = false;
    }
    auto description = client.request("qXfer:features:read:target.xml:0,ffb");
    // An ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(description.has_value());
    EXPECT_TRUE(description->starts_with("l<?xml")) << *description;
    // 17 registers of four bytes, two hex digits a byte, make 136 characters. A running board
    // would answer with an error, so this also shows that it is stopped.
    EXPECT_EQ(17u * 8u, client.request("g").value_or("").size());
    EXPECT_TRUE(client.request("?").value_or("").starts_with("T")) << "a stop reply";
  }

  FakeTarget target;
  std::ostringstream out, log;
  std::unique_ptr<ServerThread> server;
};

TEST_F(GdbServerTest, PrintsTheAddressItReallyListensOn) {
  std::uint16_t port = server->port();
  // Port 0 was asked for, so the server must report the port it was given and not the one in its
  // options.
  EXPECT_NE(0, port);
  EXPECT_EQ("127.0.0.1:" + std::to_string(port), server->address());
  server.reset();  // joined: out is ours to read
  EXPECT_EQ("simboard: GDB server listening on 127.0.0.1:" + std::to_string(port) + "\n", out.str());
}

TEST_F(GdbServerTest, AnswersTheSessionGdbOpensWith) {
  RawClient client = connect();
  expect_clean_session(client);
}

// Plan: damage (checksum wrong or not hex), the size limit, invalid run-length,
// unknown packets, bad arguments of each memory packet, addresses outside memory,
// noise and half packets between packets. Each row: bytes sent, then either '-'
// (asked again) or '+' and the reply.
TEST_F(GdbServerTest, MalformedPacketsGetAnErrorAndTheSessionGoesOn) {
  struct Row {
    const char* name;
    std::string bytes;
    // The code shows which check refused the packet: E01 for bad syntax, E02 for too much data,
    // E03 for addresses outside memory, E04 for a register, E05 for a thread and E08 for a failure
    // inside the board.
    std::string reply;  // "-": a request to send it again
  };
  // Some numbers behind the rows: the true checksum of "m0,4" is fd, so 00 is wrong. 0x2000 bytes
  // take 0x4000 hex digits, which together with the "M0,2000:" before them exceed the PacketSize
  // of 0x4000; m0,2001 would need a reply of 0x4002 digits. mfffffffe,4 would end at 0x100000002,
  // past 32 bits. In the last row the second $ starts a new packet, so only m2,1 is answered, with
  // the byte 02.
  const Row kRows[] = {
      {"wrong checksum", "$m0,4#00", "-"},
      {"checksum not hex", "$m0,4#g1", "-"},
      {"over PacketSize", frame("M0,2000:" + std::string(0x4000, '0')), "E02"},
      {"over PacketSize and damaged", "$" + std::string(0x5000, 'a') + "#01", "-"},  // the sum is 00
      {"invalid run-length", frame("m0*\x1f"), "E01"},
      {"empty packet", "$#00", ""},
      {"unknown command", frame("jabberwocky"), ""},
      {"unknown query", frame("qNoSuchThing:1"), ""},
      {"m without length", frame("m1000"), "E01"},
      {"m with bad hex", frame("m10g0,4"), "E01"},
      {"m over the limit", frame("m0,2001"), "E02"},
      {"m outside memory", frame("m20000,4"), "E03"},
      {"m wrapping the address space", frame("mfffffffe,4"), "E03"},
      {"m with an address over 32 bits", frame("m100000000,4"), "E01"},
      {"M with half a byte", frame("M100,1:f"), "E01"},
      {"M with bad hex", frame("M100,1:xx"), "E01"},
      {"M outside memory", frame("M10000,1:00"), "E03"},
      {"X with a short payload", frame("X100,4:ab"), "E01"},
      {"G short", frame("G00"), "E01"},
      {"p out of range", frame("p99"), "E04"},
      {"vCont nonsense", frame("vCont;q"), "E01"},
      {"H with a bad thread", frame("Hg77"), "E05"},
      {"Z with a bad kind", frame("Z0,1000,9"), "E01"},
      {"qRcmd with odd hex", frame("qRcmd,123"), "E01"},
      {"monitor failing inside", frame("qRcmd," + encode_hex(std::string_view("throw"))), "E08"},
      {"noise before a packet", "\r\n\x01zz" + frame("m0,1"), "00"},
      {"stray acks before a packet", "++--" + frame("m1,1"), "01"},
      {"half a packet, then a new one", "$m0,4" + frame("m2,1"), "02"},
  };
  // One connection serves all rows, so each row also proves that the one before left the stream in
  // step: a stray byte would turn up as the next row's first byte.
  RawClient client = connect();
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    client.send_raw(row.bytes);
    auto first = client.read_byte();
    ASSERT_TRUE(first.has_value());
    // A damaged packet gets the single byte '-' and no reply, so there is nothing more to read.
    if (row.reply == "-") {
      EXPECT_EQ('-', *first);
      continue;
    }
    EXPECT_EQ('+', *first);
    // An empty reply is a real answer, meaning the packet is not supported; the fallback text
    // keeps it apart from silence.
    EXPECT_EQ(row.reply, client.read_packet().value_or("(no reply)"));
  }
  expect_clean_session(client);
}

TEST_F(GdbServerTest, SendsAReplyAgainWhenTheClientAsksForIt) {
  RawClient client = connect();
  client.send_packet("m0,2");
  EXPECT_EQ('+', client.read_byte());
  // Changes only this client; the server is still in ack mode and keeps the reply until it is
  // acknowledged.
  client.ack_mode = false;  // read the reply without acknowledging it
  EXPECT_EQ("0001", client.read_packet());
  client.send_raw("-");
  EXPECT_EQ("0001", client.read_packet());
  // Acknowledges the second copy by hand, so that the next request starts with nothing
  // outstanding.
  client.send_raw("+");
  client.ack_mode = true;
  EXPECT_EQ("0203", client.request("m2,2"));
}

TEST_F(GdbServerTest, WithoutAcksADamagedPacketIsDroppedSilently) {
  RawClient client = connect();
  EXPECT_EQ("OK", client.request("QStartNoAckMode"));
  client.ack_mode = false;
  client.send_raw("$m0,4#00");
  // Neither '-' nor a reply may come: without acks the server has no way to ask for a packet
  // again.
  EXPECT_TRUE(client.silent_for(200ms));
  EXPECT_EQ("00010203", client.request("m0,4"));
}

TEST_F(GdbServerTest, CtrlCStopsTheRunningCoresWithOneStopReplyNamingAResumedThread) {
  RawClient client = connect();
  // Set before the resume, so that the run lasts until it is interrupted.
  target.hold_next_run();
  client.send_packet("vCont;c:2");
  EXPECT_EQ('+', client.read_byte());
  EXPECT_TRUE(client.silent_for(100ms)) << "no reply while the core runs";
  EXPECT_TRUE(target.running());
  // The interrupt is a bare 0x03 byte outside the packet framing, so it goes out raw and gets no
  // '+'.
  client.send_raw("\x03\x03");  // twice: still one stop
  auto stop = client.read_packet();
  ASSERT_TRUE(stop.has_value());
  // 02 is SIGINT. The thread named must be 2, the only one resumed.
  EXPECT_TRUE(stop->starts_with("T02")) << *stop;
  EXPECT_NE(std::string::npos, stop->find("thread:2;")) << *stop;
  EXPECT_TRUE(client.silent_for(100ms)) << "a second stop reply";
  // This client never announced multiprocess, so the id is a plain 2. The stopped thread has
  // become the current one.
  EXPECT_EQ("QC2", client.request("qC"));
}

TEST_F(GdbServerTest, AnInterruptTheBoardMissedIsAskedAgain) {
  RawClient client = connect();
  target.hold_next_run();
  // The board ignores three interrupts and obeys the fourth. The client sends only one 0x03, so
  // the count of 4 below shows that the server repeated the request by itself.
  target.miss_interrupts(3);
  client.send_packet("vCont;c");
  EXPECT_EQ('+', client.read_byte());
  client.send_raw("\x03");
  EXPECT_TRUE(client.read_packet().value_or("").starts_with("T02"));
  EXPECT_EQ(4, target.interrupts());
}

TEST_F(GdbServerTest, ABoardFailingAtAStopStillGivesAStopReplyAndAnError) {
  RawClient client = connect();
  // Queued before the resume, so the run ends at once with this stop; core 0 is thread 1 in the
  // reply.
  target.queue_stop({.core = 0, .kind = StopKind::Breakpoint, .pc = 0x1010});
  target.fail_registers(true);
  client.send_packet("vCont;c");
  EXPECT_EQ('+', client.read_byte());
  // 05 is SIGTRAP. A client waiting on vCont would hang without a stop reply, so one is sent even
  // though the registers cannot be read.
  EXPECT_EQ("T05swbreak:;thread:1;", client.read_packet());  // without the registers
  EXPECT_EQ("E08", client.request("g"));
  // The failure must not stick: once the registers can be read again, a full session works on the
  // same connection.
  target.fail_registers(false);
  expect_clean_session(client);
}

TEST_F(GdbServerTest, WhileRunningMemoryIsServedAndRegistersAreRefused) {
  RawClient client = connect();
  target.hold_next_run();
  client.send_packet("c");
  EXPECT_EQ('+', client.read_byte());
  // The stop reply to "c" is still owed at this point, so request() reads the answer to m4,2 and
  // nothing else may come between.
  EXPECT_EQ("0405", client.request("m4,2"));
  EXPECT_EQ("E06", client.request("g"));
  client.send_raw("\x03");
  EXPECT_TRUE(client.read_packet().value_or("").starts_with("T02"));
}

TEST_F(GdbServerTest, AFaultIsToldOnTheConsoleBeforeItsStopReply) {
  // Core 1 is thread 2, since protocol threads count from 1. The undefined instruction is reported
  // as signal 04, SIGILL.
  target.queue_stop({.core = 1, .kind = StopKind::Fault, .pc = 0x1300, .address = 0x1300,
                     .detail = "core 1: undefined instruction at pc 0x00001300",
                     .fault = FaultKind::UndefinedInstruction});
  RawClient client = connect();
  client.send_packet("vCont;c");
  EXPECT_EQ('+', client.read_byte());
  // Console text travels as O followed by hex, with a newline added to the fault's detail. It must
  // come first, because a stop reply ends the client's wait.
  EXPECT_EQ("O" + encode_hex(std::string_view("core 1: undefined instruction at pc 0x00001300\n")), client.read_packet());
  auto stop = client.read_packet().value_or("");
  EXPECT_TRUE(stop.starts_with("T04")) << stop;
  EXPECT_NE(std::string::npos, stop.find("thread:2;")) << stop;
}

TEST_F(GdbServerTest, MonitorOutputComesAsConsolePacketsThenOK) {
  RawClient client = connect();
  client.send_packet("qRcmd," + encode_hex(std::string_view("hello")));
  EXPECT_EQ('+', client.read_byte());
  EXPECT_EQ("O" + encode_hex(std::string_view("hello from the board\n")), client.read_packet());
  EXPECT_EQ("OK", client.read_packet());

  client.send_packet("qRcmd," + encode_hex(std::string_view("long")));
  EXPECT_EQ('+', client.read_byte());
  std::string shown;
  std::string packet;
  // "OK" also starts with O, so it is excluded by name. A timeout gives an empty string, which
  // ends the loop and fails the check after it.
  while ((packet = client.read_packet().value_or("")).starts_with('O') && packet != "OK") {
    // 1025 characters are the O and 1024 hex digits, or 512 bytes of text, so the 1501 bytes
    // expected here need at least three packets.
    EXPECT_LE(packet.size(), 1025u) << "one console packet";
    auto text = decode_hex(std::string_view(packet).substr(1));
    ASSERT_TRUE(text.has_value());
    shown.append(text->begin(), text->end());
  }
  EXPECT_EQ("OK", packet);
  EXPECT_EQ(std::string(1500, 'x') + "\n", shown);
}

TEST_F(GdbServerTest, ASecondClientIsRefusedWhileOneIsAttached) {
  RawClient first = connect();
  // The reply proves that the first client is attached before the second one connects.
  EXPECT_EQ("00", first.request("m0,1"));
  RawClient second = connect();
  EXPECT_TRUE(second.closed_by_server());
  EXPECT_EQ("01", first.request("m1,1"));
}

// A client that comes while the attached one waits on a long command is told at
// once, in one line, that the board is in use; so is each of a burst of them.
TEST_F(GdbServerTest, ClientsWhileTheAttachedOneIsBusyAreToldTheBoardIsInUse) {
  RawClient first = connect();
  EXPECT_EQ("00", first.request("m0,1"));
  // Keeps the server busy with this command until release_busy(), with the reply left unread for
  // now.
  first.send_packet("qRcmd," + encode_hex("busy"));
  std::vector<RawClient> others;
  for (int i = 0; i < 20; ++i) others.push_back(connect());
  // Each one reads until the connection closes, so the line is checked whole, and more text after
  // it would fail the ending check.
  for (RawClient& other : others) {
    std::string line;
    while (auto c = other.read_byte()) line += *c;
    EXPECT_TRUE(line.starts_with("simboard: the board is in use by GDB client ")) << line;
    EXPECT_TRUE(line.ends_with("; connect again once it has left\n")) << line;
    EXPECT_TRUE(other.closed_by_server());
  }
  // Comes only after all 20 were turned away, which shows that no refusal waited for the command
  // to end.
  target.release_busy();
  EXPECT_EQ('+', first.read_byte());
  EXPECT_EQ("O" + encode_hex(std::string_view("done\n")), first.read_packet());
  EXPECT_EQ("OK", first.read_packet());
  // The attached client's own exchange was not disturbed by the refusals.
  EXPECT_EQ("01", first.request("m1,1"));
}

// GDB shows only packets (and drops what came before its first): a refused client
// that sends its first packet gets the reason as the error reply to it, which GDB
// prints as "Remote failure reply".
TEST_F(GdbServerTest, ARefusedClientsFirstPacketGetsTheReasonAsItsReply) {
  RawClient first = connect();
  EXPECT_EQ("00", first.request("m0,1"));
  RawClient other = connect();
  other.send_packet("qSupported:multiprocess+;swbreak+");
  // read_packet() skips everything before the first $, which takes it past the plain line and the
  // '+'.
  const auto reply = other.read_packet();  // past the line and the acknowledgement
  ASSERT_TRUE(reply.has_value());
  // The E. form carries an error as text. Unlike the plain line, the reason has no newline at its
  // end here.
  EXPECT_TRUE(reply->starts_with("E.simboard: the board is in use by GDB client ")) << *reply;
  EXPECT_TRUE(reply->ends_with("; connect again once it has left")) << *reply;
  EXPECT_TRUE(other.closed_by_server());
  EXPECT_EQ("01", first.request("m1,1"));  // the attached one goes on
}

TEST_F(GdbServerTest, TheBoardKeepsItsStateForTheNextClientButNotTheLastOnesBreakpoints) {
  {
    // The inner scope closes the socket at its end without a detach packet, as a crashed client
    // would.
    RawClient first = connect();
    // Memory and registers belong to the board and must outlast the client; the breakpoint and the
    // watchpoint set next belong to the client and must not.
    EXPECT_EQ("OK", first.request("M100,2:beef"));
    EXPECT_EQ("OK", first.request("P0=01020304"));
    EXPECT_EQ("OK", first.request("Z0,1010,4"));
    EXPECT_EQ("OK", first.request("Z2,200,4"));
  }  // gone without a word
  RawClient second = connect();
  // Once this is answered the server has finished with the first client, so the checks on the
  // target below do not race with its clean-up.
  EXPECT_EQ("beef", second.request("m100,2"));
  EXPECT_EQ("01020304", second.request("p0"));
  EXPECT_TRUE(target.breakpoints().empty());
  EXPECT_EQ(0u, target.watchpoint_count());
  expect_clean_session(second);
}

TEST_F(GdbServerTest, DetachLetsTheBoardRunAndTheNextClientStopsIt) {
  {
    RawClient first = connect();
    EXPECT_EQ("OK", first.request("Z0,1010,4"));
    EXPECT_EQ("OK", first.request("D"));
    EXPECT_TRUE(first.closed_by_server());
  }
  // The resume may come after the connection closes, so this polls for up to half a second.
  for (int i = 0; i < 100 && !target.running(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(target.running());
  EXPECT_TRUE(target.breakpoints().empty());
  RawClient second = connect();
  // Attaching to a running board interrupts it, so the status query reports SIGINT and the board
  // is stopped by the time the reply is read.
  auto stop = second.request("?").value_or("");
  EXPECT_TRUE(stop.starts_with("T02")) << stop;
  EXPECT_FALSE(target.running());
  expect_clean_session(second);
}

TEST_F(GdbServerTest, KillEndsTheConnectionAndTheServerGoesOn) {
  {
    RawClient first = connect();
    // Sent without waiting for a reply, since k has none; the closed connection is the only
    // answer.
    first.send_packet("k");
    EXPECT_TRUE(first.closed_by_server());
  }
  // Unlike a detach, a kill leaves the board stopped.
  EXPECT_FALSE(target.running());
  RawClient second = connect();
  expect_clean_session(second);
}

TEST_F(GdbServerTest, AClientVanishingWhileTheBoardRunsLeavesItRunning) {
  {
    RawClient first = connect();
    target.hold_next_run();
    first.send_packet("vCont;c");
    EXPECT_EQ('+', first.read_byte());
  }
  // Gives the server time to notice the closed socket; checked at once, the board would be running
  // whether or not the server left it so.
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(target.running());
  RawClient second = connect();
  // The session reads registers, which a running board refuses, so it also shows that the new
  // client's arrival stopped the board.
  expect_clean_session(second);
}

// A client that comes as the refused one goes, and the attached one leaves, is
// served: the refusal of one never takes the next (it did about once in ten).
TEST_F(GdbServerTest, ARefusalNeverTakesTheClientAfterIt) {
  // A fault seen once in ten rounds would slip through 40 of them with a chance of about 1.5
  // percent (0.9 to the power 40).
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    {
      RawClient attached = connect();
      ASSERT_EQ("00", attached.request("m0,1"));
      // Declared after the attached client and so destroyed before it: the refused one goes first,
      // then the attached one leaves, and the next connects right behind them.
      RawClient refused = connect();
      ASSERT_TRUE(refused.closed_by_server());
    }
    RawClient next = connect();
    ASSERT_EQ("00", next.request("m0,1").value_or("(refused)"));
  }
}

TEST_F(GdbServerTest, AConnectionBrokenInsideAPacketIsJustADisconnect) {
  {
    RawClient first = connect();
    // The connection closes with a packet begun and no checksum sent; the half packet must not
    // leak into the next client's stream.
    first.send_raw("$m0,");
  }
  RawClient second = connect();
  expect_clean_session(second);
}

TEST_F(GdbServerTest, StopsPromptlyWithAClientAttached) {
  RawClient client = connect();
  EXPECT_EQ("00", client.request("m0,1"));
  auto before = std::chrono::steady_clock::now();
  // Destroying the server joins its thread, so this would hang if the thread sat in a blocking
  // read on the attached client.
  server.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  EXPECT_TRUE(client.closed_by_server());
}

TEST(GdbServerStart, RunningFromTheStartAndStoppedForTheFirstClient) {
  FakeTarget target;
  std::ostringstream out, log;
  // Must precede the server, which resumes the board as soon as it starts.
  target.hold_next_run();
  ServerThread server(target, {.port = 0, .start_running = true, .out = &out, .log = &log});
  // The resume happens on the server's thread, so wait up to half a second for it to be recorded.
  for (int i = 0; i < 100 && target.resumes().empty(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(target.running());
  RawClient client(server.port());
  // The first client finds the board stopped by an interrupt, as any client of a running board
  // does.
  EXPECT_TRUE(client.request("?").value_or("").starts_with("T02"));
  EXPECT_FALSE(target.running());
}

// However the client leaves a board that it found running: dropped or detached, the
// board runs on; killed, it stays stopped.
TEST(GdbServerStart, ABoardFoundRunningRunsOnUnlessTheClientKillsIt) {
  struct Row {
    const char* leaving;  // the last packet, or nothing: the connection just ends
    bool running;
  };
  // The null row sends nothing and lets the end of the scope close the socket.
  constexpr Row kRows[] = {{nullptr, true}, {"D", true}, {"k", false}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.leaving ? row.leaving : "dropped");
    FakeTarget target;
    std::ostringstream out, log;
    target.hold_next_run();
    ServerThread server(target, {.port = 0, .start_running = true, .out = &out, .log = &log});
    for (int i = 0; i < 100 && target.resumes().empty(); ++i) std::this_thread::sleep_for(5ms);
    {
      RawClient client(server.port());
      ASSERT_TRUE(client.request("?").value_or("").starts_with("T02"));
      EXPECT_FALSE(target.running());
      if (row.leaving) {
        client.send_packet(row.leaving);
        EXPECT_TRUE(client.closed_by_server());
      }
    }
    RawClient next(server.port());  // served once the last one has left
    EXPECT_TRUE(next.request("qC").has_value());
    // The start counts as one resume. Dropping or detaching adds a second, a kill adds none. Since
    // the next client has been served, the count is settled when it is read.
    EXPECT_EQ(row.running ? 2u : 1u, target.resumes().size()) << "the start, and the resume when the client left";
  }
}

// Listening beyond loopback is said on every start; on loopback nothing is said.
TEST(GdbServerStart, WarnsWhenListeningBeyondLoopback) {
  for (std::string address : {"0.0.0.0", "127.0.0.1"}) {
    SCOPED_TRACE(address);
    FakeTarget target;
    std::ostringstream out, log;
    {
      ServerThread server(target, {.listen_address = address, .port = 0, .out = &out, .log = &log});
    }
    // Read after the inner scope has joined the server's thread, so the log is complete and no
    // longer written to.
    const bool warned = log.str().find("simboard: warning: " + address) != std::string::npos;
    EXPECT_EQ(address != "127.0.0.1", warned) << log.str();
    if (warned) {
      EXPECT_NE(std::string::npos, log.str().find("is not a loopback address; whoever reaches it controls the board"));
    }
  }
}

TEST(GdbServerStart, RefusesAnAddressItCannotListenOn) {
  FakeTarget target;
  std::ostringstream out, log;
  constexpr std::string_view kAddresses[] = {"", "192.0.2.1", "not an address at all"};
  for (auto address : kAddresses) {
    SCOPED_TRACE(address);
    // Builds the server directly and not through ServerThread, so the exception from the
    // constructor reaches the test on its own thread.
    EXPECT_THROW(GdbServer(target, {.listen_address = std::string(address), .port = 0, .out = &out, .log = &log}),
                 std::runtime_error);
  }
}

}  // namespace
}  // namespace simboard::gdb
