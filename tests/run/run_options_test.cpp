// The options of `simboard run` as the command line parses them.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "cli.hpp"

namespace {

using simboard::parse_command_line;

std::vector<std::string_view> words(std::initializer_list<std::string_view> list) { return list; }

TEST(RunOptionsTest, ParsesTheOutputOptions) {
  const auto args = words({"run", "sieve.elf", "--watch", "plot1,func2::fstatic,background::bcnt1", "--signals",
                           "mcount", "--vcd", "s.vcd", "--svg", "p.svg", "--array-svg", "sinewave=out/sine.svg",
                           "--array-svg", "flags=f=1.svg"});
  const auto command = parse_command_line(args);
  ASSERT_TRUE(command) << command.error();
  EXPECT_EQ((std::vector<std::string>{"plot1", "func2::fstatic", "background::bcnt1"}), command->watch);
  EXPECT_EQ((std::vector<std::string>{"mcount"}), command->signals);
  EXPECT_EQ("s.vcd", command->vcd_path);
  EXPECT_EQ("p.svg", command->svg_path);
  ASSERT_EQ(2u, command->array_plots.size());
  EXPECT_EQ("sinewave", command->array_plots[0].variable);
  EXPECT_EQ("out/sine.svg", command->array_plots[0].path);
  EXPECT_EQ("flags", command->array_plots[1].variable);  // the file name may hold '='
  EXPECT_EQ("f=1.svg", command->array_plots[1].path);
}

TEST(RunOptionsTest, SamplesThePlotSignalsUnlessToldOtherwise) {
  const auto command = parse_command_line(words({"run", "sieve.elf"}));
  ASSERT_TRUE(command);
  EXPECT_EQ((std::vector<std::string>{"plot1", "plot2"}), command->signals);
  EXPECT_TRUE(command->watch.empty());
}

struct BadRow {
  std::vector<std::string_view> args;
  const char* error;
};

TEST(RunOptionsTest, RejectsMalformedValues) {
  const BadRow rows[] = {
      {{"run", "sieve.elf", "--watch"}, "--watch needs a value"},
      {{"run", "sieve.elf", "--watch", "plot1,,plot2"}, "--watch: empty name in 'plot1,,plot2'"},
      {{"run", "sieve.elf", "--watch", "plot1,"}, "--watch: empty name in 'plot1,'"},
      {{"run", "sieve.elf", "--signals", ""}, "--signals: empty name in ''"},
      {{"run", "sieve.elf", "--vcd", ""}, "--vcd needs a file name"},
      {{"run", "sieve.elf", "--array-svg", "sinewave"}, "--array-svg: 'sinewave' is not NAME=FILE"},
      {{"run", "sieve.elf", "--array-svg", "=x.svg"}, "--array-svg: '=x.svg' is not NAME=FILE"},
      {{"run", "sieve.elf", "--array-svg", "sinewave="}, "--array-svg: 'sinewave=' is not NAME=FILE"},
      {{"serve", "sieve.elf", "--watch", "plot1"}, "unknown option '--watch' for 'serve' (try 'simboard --help')"},
  };
  for (const BadRow& row : rows) {
    SCOPED_TRACE(row.error);
    const auto command = parse_command_line(row.args);
    ASSERT_FALSE(command);
    EXPECT_EQ(row.error, command.error());
  }
}

}  // namespace
