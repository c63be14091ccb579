// The shipped tools' command lines (tools/debug, check-debugger, with-board and
// install-deps), run as a user runs them: --help prints the help on stdout and
// exits 0; a bad argument is one line on stderr that names it, a non-zero exit,
// nothing on stdout. None of these cases gets as far as starting a board.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "run_program.hpp"

namespace {

constexpr auto kLimit = std::chrono::seconds(20);

struct ToolRow {
  const char* tool;  // under tools/
  std::vector<std::string> arguments;
  int status;
  std::string_view shown;  // on stdout for status 0, else on stderr
};

TEST(ToolsCommandLineTest, HelpAndBadArguments) {
  const cli_test::ScratchDirectory scratch("simboard-tools");
  const ToolRow kRows[] = {
      {"debug", {"--help"}, 0, "Starts a GDB session on the showcase"},
      {"check-debugger", {"-h"}, 0, "Runs a GDB check script"},
      {"with-board", {"--help"}, 0, "Serves an image on simboard and runs a command"},
      {"install-deps", {"--help"}, 0, "Installs, through apt-get and only when missing"},
      {"debug", {"--bogus"}, 2, "debug: unknown option '--bogus'"},
      {"check-debugger", {"--quite"}, 2, "check-debugger: unknown option '--quite'"},
      {"debug", {"--image", "/nonexistent.elf"}, 2, "no image at /nonexistent.elf"},
      {"check-debugger", {"--image", "/nonexistent.elf"}, 2, "no image at /nonexistent.elf"},
      {"with-board", {}, 2, "usage:"},
      {"with-board", {SHOWCASE_IMAGE}, 2, "no command after --"},
      {"with-board", {"/nonexistent.elf", "--", "true"}, 2, "no image at /nonexistent.elf"},
      {"install-deps", {"everything"}, 2, "'everything' is neither run nor test"},
  };
  for (const ToolRow& row : kRows) {
    const std::string tool = std::string(TOOLS_DIR) + "/" + row.tool;
    SCOPED_TRACE(tool + (row.arguments.empty() ? "" : " " + row.arguments[0]));
    const cli_test::Outcome outcome = cli_test::run_program(tool, row.arguments, scratch.path(), kLimit);
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(row.status, outcome.status);
    if (row.status == 0) {
      EXPECT_TRUE(outcome.out.starts_with(row.shown)) << outcome.out;
      EXPECT_EQ("", outcome.err);
    } else {
      EXPECT_NE(std::string::npos, outcome.err.find(row.shown)) << outcome.err;
      EXPECT_EQ(1, std::count(outcome.err.begin(), outcome.err.end(), '\n')) << outcome.err;
      EXPECT_EQ("", outcome.out);
    }
  }
}

}  // namespace
