// A first look through the real gdb-multiarch, against the fake board: GDB takes
// the target description, the thread list, registers and memory in big-endian
// order, breakpoints, stepping, monitor output and detach as a user sees them.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "fake_target.hpp"
#include "gdb/server.hpp"

namespace simboard::gdb {
namespace {

std::string run_command(const std::string& command) {
  std::unique_ptr<FILE, decltype(&::pclose)> pipe(::popen(command.c_str(), "r"), &::pclose);
  if (!pipe) return {};
  std::string output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, n);
  return output;
}

bool have_gdb() { return std::system("command -v gdb-multiarch > /dev/null 2>&1") == 0; }

std::string gdb_session(std::uint16_t port, std::initializer_list<std::string_view> commands) {
  std::string line = "timeout 60 gdb-multiarch -nx -batch -ex 'set architecture arm' -ex 'set endian big'"
                     " -ex 'target remote 127.0.0.1:" + std::to_string(port) + "'";
  for (auto command : commands) line += " -ex '" + std::string(command) + "'";
  return run_command(line + " 2>&1");
}

TEST(GdbMultiarch, SeesTheBoardAsAUserWould) {
  if (!have_gdb()) GTEST_SKIP() << "gdb-multiarch not installed";
  testing::FakeTarget target;
  std::ostringstream out, log;
  std::string output;
  {
    ServerThread server(target, {.port = 0, .out = &out, .log = &log});
    output = gdb_session(server.port(), {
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
  }
  SCOPED_TRACE(output);
  struct Row {
    const char* what;
    const char* pattern;
  };
  constexpr Row kRows[] = {
      {"no fallback to the legacy register layout", "^(?![\\s\\S]*(f0 |fps))"},
      {"r0 of core 0", "\nr0 +0x10000000 "},
      {"sp", "\nsp +0x8000 "},
      {"cpsr, number 25 in the description", "\ncpsr +0x2d3 "},
      {"thread 1 named", "Thread 1 \\(primary\\)"},
      {"thread 2 named", "Thread 2 \\(secondary\\)"},
      {"a word read big-endian", "0x104:\\s+0x04050607"},
      {"monitor output", "hello from the board"},
      {"breakpoint hit", "Breakpoint 1, 0x00001010"},
      {"pc at the breakpoint", "\\$1 = 0x1010"},
      {"one instruction stepped", "\\$2 = 0x1014"},
      {"the second thread's registers", "\\$3 = 0x9000"},
      {"each thread its own frame after a stop", "1 +Thread 1 \\(primary\\) +0x00001010 [\\s\\S]*2 +Thread 2 \\(secondary\\) +0x00001100"},
      {"detached", "Inferior 1 \\(Remote target\\) detached"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    EXPECT_TRUE(std::regex_search(output, std::regex(row.pattern)));
  }
  EXPECT_EQ(0x11, target.byte_at(0x200)) << "a big-endian store";
  EXPECT_EQ(0x44, target.byte_at(0x203));
  EXPECT_TRUE(target.breakpoints().empty());
}

}  // namespace
}  // namespace simboard::gdb
