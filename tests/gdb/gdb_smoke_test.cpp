// A first look through the real gdb-multiarch, against the fake board: GDB takes
// the target description, the thread list, registers and memory in big-endian
// order, breakpoints, stepping, watchpoints, Ctrl-C, bulk memory, monitor output
// and detach as a user sees them.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_target.hpp"
#include "server_thread.hpp"

// Passed to posix_spawnp so that GDB inherits this process's environment.
extern char** environ;

namespace simboard::gdb {
namespace {

using namespace std::chrono_literals;
using testing::ServerThread;

// The shell's `command -v` exits with 0 only when it finds the program on PATH, so a missing GDB
// leads to a skipped test and not a failed one.
bool have_gdb() { return std::system("command -v gdb-multiarch > /dev/null 2>&1") == 0; }

// The pid keeps test processes running side by side out of each other's files. Within one process
// the same name gives the same path, so only one GdbRun may be alive at a time.
std::filesystem::path scratch_file(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("simboard-gdb-" + std::to_string(::getpid()) + "-" + name);
}

// gdb-multiarch in batch mode, attached to the server on port, running commands;
// its output goes to a file read once it has ended.
class GdbRun {
 public:
  GdbRun(std::uint16_t port, const std::vector<std::string>& commands) : output_(scratch_file("out.txt")) {
    // GDB runs the -ex commands in order: architecture and byte order are set before it connects,
    // and the caller's commands follow once it is attached.
    std::vector<std::string> args{"gdb-multiarch", "-nx", "-batch", "-ex", "set architecture arm",
                                  "-ex", "set endian big", "-ex", "target remote 127.0.0.1:" + std::to_string(port)};
    for (const auto& command : commands) {
      args.push_back("-ex");
      args.push_back(command);
    }
    // argv points into the strings of args, so it is built only after the last push_back; a
    // growing vector would move the strings and leave the pointers dangling.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Comes after the open of descriptor 1, so that errors land in the same file, in step with
    // normal output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawnp(&pid_, "gdb-multiarch", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // Ends and reaps a GDB that finish() never waited for, as when an ASSERT leaves the test early.
  ~GdbRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove(output_);
  }

  void interrupt() { ::kill(pid_, SIGINT); }  // what Ctrl-C does at the terminal

  // Waits for GDB to end (killing it after the limit) and returns what it printed.
  std::string finish(std::chrono::seconds limit = 60s) {
    // Polls every 10 ms, since waitpid with WNOHANG returns 0 while the child lives. Past the
    // deadline it sends SIGKILL and keeps looping, so the child is still reaped.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) ::kill(pid_, SIGKILL);
      std::this_thread::sleep_for(10ms);
    }
    // The pid is free for reuse once reaped; -1 keeps the destructor from signalling a stranger.
    pid_ = -1;
    std::ifstream in(output_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::filesystem::path output_;
  pid_t pid_ = -1;
};

struct Expectation {
  const char* what;
  const char* pattern;  // searched in GDB's output
};

// Each pattern is searched in the whole output on its own, so the order of the rows proves nothing
// about the order of the lines. The trace adds the full GDB output to a failure.
void expect_output(const std::string& output, std::span<const Expectation> expectations) {
  SCOPED_TRACE(output);
  for (const auto& row : expectations) {
    SCOPED_TRACE(row.what);
    EXPECT_TRUE(std::regex_search(output, std::regex(row.pattern)));
  }
}

// The server is declared last and so destroyed first, before the target and the streams it holds
// pointers or references to. Port 0 lets the system pick a free port, which session() then asks
// the server for.
class GdbMultiarch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_gdb()) GTEST_SKIP() << "gdb-multiarch not installed";
    server = std::make_unique<ServerThread>(target, ServerOptions{.port = 0, .out = &out, .log = &log});
  }
  std::string session(const std::vector<std::string>& commands) { return GdbRun(server->port(), commands).finish(); }

  testing::FakeTarget target;
  std::ostringstream out, log;
  std::unique_ptr<ServerThread> server;
};

TEST_F(GdbMultiarch, SeesRegistersThreadsMemoryAndBreakpoints) {
  std::string output = session({
      "info registers",
      "info threads",
      "x/1xw 0x104",
      "monitor hello",
      "break *0x1010",
      "continue",
      "print/x $pc",
      "stepi",
      "print/x $pc",
      "set {int}0x200 = 0x11223344",
      "thread 2",
      "print/x $sp",
      "continue",  // stops in thread 1 again
      "info threads",
      "detach",
  });
  // The first row is a negative lookahead, so it passes when the text is absent. Patterns that
  // span lines use [\s\S], because a dot does not match a newline.
  constexpr Expectation kExpected[] = {
      {"no fallback to the legacy register layout", "^(?![\\s\\S]*(f0 |fps))"},
      {"r0 of core 0", "\nr0 +0x10000000 "},
      {"sp", "\nsp +0x8000 "},
      {"cpsr, number 25 in the description", "\ncpsr +0x2d3 "},
      {"thread 1 named", "Thread 1.1 \\(primary\\)"},
      {"thread 2 named", "Thread 1.2 \\(secondary\\)"},
      {"a word read big-endian", "0x104:\\s+0x04050607"},
      {"monitor output", "hello from the board"},
      {"breakpoint hit", "Breakpoint 1, 0x00001010"},
      {"pc at the breakpoint", "\\$1 = 0x1010"},
      {"one instruction stepped", "\\$2 = 0x1014"},
      {"the second thread's registers", "\\$3 = 0x9000"},
      {"each thread its own frame after a stop",
       "1 +Thread 1.1 \\(primary\\) +0x00001010 [\\s\\S]*2 +Thread 1.2 \\(secondary\\) +0x00001100"},
      {"detached", "Inferior 1 \\(process 1\\) detached"},
  };
  expect_output(output, kExpected);
  // 0x11223344 stored at 0x200 puts its top byte 0x11 first and 0x44 last, at 0x203; little-endian
  // order would swap them.
  EXPECT_EQ(0x11, target.byte_at(0x200)) << "a big-endian store";
  EXPECT_EQ(0x44, target.byte_at(0x203));
  EXPECT_TRUE(target.breakpoints().empty());
}

// The fake changes the first byte of a watched range and stops there.
TEST_F(GdbMultiarch, ReportsEachKindOfWatchpoint) {
  std::string output = session({
      "watch *(int*)0x300",
      "continue",
      "delete",
      "rwatch *(char*)0x310",
      "continue",
      "delete",
      "awatch *(short*)0x320",
      "continue",
      "detach",
  });
  // The values follow from memory whose bytes here equal the low byte of their address. At 0x300
  // the int is 0x00010203 = 66051, and a first byte of 1 makes it 0x01010203 = 16843267. The char
  // at 0x310 goes from 0x10 to 0x11 = 17, and the short from 0x2021 = 8225 to 0x2121 = 8481.
  constexpr Expectation kExpected[] = {
      {"write", "hit Hardware watchpoint 1: \\*\\(int\\*\\)0x300\\s+Old value = 66051\\s+New value = 16843267"},
      {"read", "hit Hardware read watchpoint 2: \\*\\(char\\*\\)0x310\\s+Value = 17"},
      {"access", "hit Hardware access \\(read/write\\) watchpoint 3: \\*\\(short\\*\\)0x320\\s+Old value = 8225\\s+New value = 8481"},
  };
  expect_output(output, kExpected);
  EXPECT_EQ(0u, target.watchpoint_count());
}

TEST_F(GdbMultiarch, CtrlCStopsTheRunningThread) {
  // Set before GDB starts, so that the run is still going when the interrupt comes. Scheduler
  // locking makes the continue resume thread 2 alone.
  target.hold_next_run();
  GdbRun gdb(server->port(), {"thread 2", "set scheduler-locking on", "continue", "print/x $sp", "detach"});
  // Waits up to 10 s for the board to run; a SIGINT sent earlier would hit GDB while it is still
  // connecting.
  for (int i = 0; i < 1000 && !target.running(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(target.running());
  gdb.interrupt();
  constexpr Expectation kExpected[] = {
      {"the interrupted thread is the one that ran", "Thread 2 received signal SIGINT, Interrupt"},
      {"its registers", "\\$1 = 0x9000"},
      {"detached", "Inferior 1 \\(process 1\\) detached"},
  };
  expect_output(gdb.finish(), kExpected);
}

// Larger than one packet each way, through every byte value (binary `X` writes).
TEST_F(GdbMultiarch, MovesBulkMemoryBothWays) {
  auto image = scratch_file("image.bin"), dump = scratch_file("dump.bin");
  std::string bytes;
  // 7 shares no factor with 256, so each stretch of 256 bytes holds every value once.
  for (int i = 0; i < 0x3000; ++i) bytes += static_cast<char>((i * 7) & 0xff);
  // The temporary stream closes at the end of the statement, so the image is complete on disk
  // before GDB reads it.
  std::ofstream(image, std::ios::binary) << bytes;

  std::string output = session({
      "restore " + image.string() + " binary 0x4000",
      "dump binary memory " + dump.string() + " 0x4000 0x7000",
      "detach",
  });
  std::ifstream in(dump, std::ios::binary);
  std::string dumped(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(bytes.size(), dumped.size()) << output;
  // A plain comparison keeps 12 KiB of binary out of the failure message.
  EXPECT_TRUE(bytes == dumped) << output;
  // Looks at the board itself, at 0x4000 + 0x2fff, so a restore and a dump that err the same way
  // cannot cancel out. The cast matters where char is signed: the byte is 0xf9.
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[0x2fff]), target.byte_at(0x6fff));
  std::filesystem::remove(image);
  std::filesystem::remove(dump);
}

}  // namespace
}  // namespace simboard::gdb
