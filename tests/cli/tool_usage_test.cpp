// The small tools' first look at their command line: help asked for, or a count
// of arguments they do not take.
#include "tool_usage.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

namespace {

struct Row {
  std::vector<const char*> arguments;  // after the command's name
  bool help;
  std::optional<int> status;  // of a tool that takes one or two arguments
};

TEST(ToolUsage, HelpAloneOrACountOutOfRangeEndsTheTool) {
  const Row kRows[] = {
      {{"--help"}, true, 0},
      {{"-h"}, true, 0},
      {{"image.elf"}, false, std::nullopt},
      {{"image.elf", "10"}, false, std::nullopt},
      {{}, false, 2},
      {{"image.elf", "10", "20"}, false, 2},
      {{"image.elf", "--help"}, false, std::nullopt},  // an argument like another
      {{"--help=1"}, false, std::nullopt},
      {{"-help"}, false, std::nullopt},
  };
  for (const Row& row : kRows) {
    std::vector<const char*> argv{"tool"};
    argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
    SCOPED_TRACE(argv.size() > 1 ? argv[1] : "(none)");
    const int argc = static_cast<int>(argv.size());
    EXPECT_EQ(row.help, simboard::asks_for_help(argc, argv.data()));
    EXPECT_EQ(row.status, simboard::help_or_usage_error(argc, argv.data(), 1, 2, "usage: tool IMAGE [N]\n"));
  }
}

}  // namespace
