// The options of `simboard run` and `serve` as the command line parses them, and the help it asks for.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli.hpp"

namespace {

using simboard::parse_command_line;

// Copies a braced list into a vector that outlives the list's own temporary array. Only the views
// are copied, which is enough here because they point to string literals.
std::vector<std::string_view> words(std::initializer_list<std::string_view> list) { return list; }

TEST(RunOptionsTest, ParsesTheOutputOptions) {
  // The list options differ in how they take several values: --watch splits one word at its
  // commas, while --array-svg is given once for each plot and adds to array_plots in the order
  // given.
  const auto args = words({"run", "sieve.elf", "--watch", "plot1,func2::fstatic,background::bcnt1", "--signals",
                           "mcount", "--vcd", "s.vcd", "--svg", "p.svg", "--array-svg", "sinewave=out/sine.svg",
                           "--array-svg", "flags=f=1.svg"});
  const auto command = parse_command_line(args);
  ASSERT_TRUE(command) << command.error();
  EXPECT_EQ((std::vector<std::string>{"plot1", "func2::fstatic", "background::bcnt1"}), command->watch);
  EXPECT_EQ((std::vector<std::string>{"mcount"}), command->signals);
  EXPECT_EQ("s.vcd", command->vcd_path);
  EXPECT_EQ("p.svg", command->svg_path);
  // Stops the test on a wrong count, since the lines below index both elements.
  ASSERT_EQ(2u, command->array_plots.size());
  EXPECT_EQ("sinewave", command->array_plots[0].variable);
  EXPECT_EQ("out/sine.svg", command->array_plots[0].path);
  EXPECT_EQ("flags", command->array_plots[1].variable);  // the file name may hold '='
  EXPECT_EQ("f=1.svg", command->array_plots[1].path);
}

// With no output option at all the signals still default to plot1 and plot2, while the watch list
// has no default and stays empty.
TEST(RunOptionsTest, SamplesThePlotSignalsUnlessToldOtherwise) {
  const auto command = parse_command_line(words({"run", "sieve.elf"}));
  ASSERT_TRUE(command);
  EXPECT_EQ((std::vector<std::string>{"plot1", "plot2"}), command->signals);
  EXPECT_TRUE(command->watch.empty());
}

// An option's value as the next word or after '=', which the value itself may hold.
TEST(RunOptionsTest, TakesAValueAfterAnEqualsSign) {
  // The last word is cut twice, each time at the first '=': "--array-svg=flags=f=1.svg" gives the
  // option and "flags=f=1.svg", which then gives the variable "flags" and the file "f=1.svg". The
  // load address shows that hexadecimal with 0x is accepted.
  const auto command = parse_command_line(
      words({"run", "sieve.elf", "--passes=5", "--load=0x10000", "--watch=plot1", "--array-svg=flags=f=1.svg"}));
  ASSERT_TRUE(command) << command.error();
  EXPECT_EQ(5u, command->passes);
  EXPECT_EQ(0x10000u, command->board.load_address);
  EXPECT_EQ((std::vector<std::string>{"plot1"}), command->watch);
  ASSERT_EQ(1u, command->array_plots.size());
  EXPECT_EQ("f=1.svg", command->array_plots[0].path);
}

// An empty topic equals only an empty help_for, so a global form that picked some command's help
// would fail its row.
struct HelpRow {
  std::vector<std::string_view> args;
  std::optional<simboard::CommandKind> topic;  // none: the whole command line's help
};

// Plan: the global forms, a command's own (before or after its image, with other
// options that are not checked then), and `help COMMAND`.
TEST(RunOptionsTest, AsksForOneCommandsHelp) {
  using simboard::CommandKind;
  const HelpRow rows[] = {
      {{"--help"}, std::nullopt},
      {{"help"}, std::nullopt},
      {{"-h"}, std::nullopt},
      {{"run", "--help"}, CommandKind::Run},
      {{"serve", "sieve.elf", "--port", "99999", "-h"}, CommandKind::Serve},  // help wins over a bad value after it
      {{"help", "serve"}, CommandKind::Serve},
      {{"--help", "list"}, CommandKind::List},
  };
  for (const HelpRow& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.args));
    const auto command = parse_command_line(row.args);
    ASSERT_TRUE(command) << command.error();
    // The kind is Help even when the words name run or serve; the command asked about is kept
    // apart, in help_for.
    EXPECT_EQ(CommandKind::Help, command->kind);
    EXPECT_EQ(row.topic, command->help_for);
  }
}

// A command's help names its own options and none of the others'.
TEST(RunOptionsTest, ACommandsHelpListsItsOwnOptions) {
  // The two searches differ on purpose in strictness: an option the command owns must start a line
  // after two spaces, as an entry of its list, while another command's option must not occur
  // anywhere in the text, not even in passing.
  const std::string serve = simboard::usage(simboard::CommandKind::Serve);
  EXPECT_TRUE(serve.starts_with("usage: simboard serve IMAGE")) << serve;
  EXPECT_NE(std::string::npos, serve.find("\n  --port PORT")) << serve;
  EXPECT_EQ(std::string::npos, serve.find("--passes")) << serve;
  const std::string run = simboard::usage(simboard::CommandKind::Run);
  EXPECT_NE(std::string::npos, run.find("\n  --passes N")) << run;
  EXPECT_EQ(std::string::npos, run.find("--port")) << run;
}

// serve keeps a history unless told to let the cores run free; run runs free
// unless told to be deterministic.
TEST(RunOptionsTest, ServeIsDeterministicUnlessFreeRunning) {
  struct Row {
    std::vector<std::string_view> args;
    bool deterministic;
  };
  // Both flags show up in the one setting board.deterministic. Each command appears without a flag
  // to fix its default, true for serve and false for run, and --deterministic on serve only
  // restates that default.
  const Row rows[] = {
      {{"serve", "sieve.elf"}, true},
      {{"serve", "sieve.elf", "--deterministic"}, true},
      {{"serve", "sieve.elf", "--free-running"}, false},
      {{"run", "sieve.elf"}, false},
      {{"run", "sieve.elf", "--deterministic"}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.size());
    const auto command = parse_command_line(row.args);
    ASSERT_TRUE(command) << command.error();
    EXPECT_EQ(row.deterministic, command->board.deterministic);
  }
}

// The error is the parser's whole message and must match exactly. It has no "simboard: " in front,
// which the program's own output does carry.
struct BadRow {
  std::vector<std::string_view> args;
  const char* error;
};

TEST(RunOptionsTest, RejectsMalformedValues) {
  // A missing value and an empty one are different errors: "--watch" as the last word needs a
  // value, while "--passes=" has one, the empty text, which is no pass count. Names are split at
  // each comma, so "plot1," holds a second, empty name, and an empty --signals value counts as one
  // empty name. NAME=FILE needs text on both sides of its '='. Giving --free-running with
  // --deterministic is refused even though the latter is serve's default.
  const BadRow rows[] = {
      {{"run", "sieve.elf", "--watch"}, "--watch needs a value"},
      {{"run", "sieve.elf", "--watch", "plot1,,plot2"}, "--watch: empty name in 'plot1,,plot2'"},
      {{"run", "sieve.elf", "--watch", "plot1,"}, "--watch: empty name in 'plot1,'"},
      {{"run", "sieve.elf", "--signals", ""}, "--signals: empty name in ''"},
      {{"run", "sieve.elf", "--vcd", ""}, "--vcd needs a file name"},
      {{"run", "sieve.elf", "--array-svg", "sinewave"}, "--array-svg: 'sinewave' is not NAME=FILE"},
      {{"run", "sieve.elf", "--array-svg", "=x.svg"}, "--array-svg: '=x.svg' is not NAME=FILE"},
      {{"run", "sieve.elf", "--array-svg", "sinewave="}, "--array-svg: 'sinewave=' is not NAME=FILE"},
      {{"serve", "sieve.elf", "--watch", "plot1"},
       "--watch is an option of run, not of serve (try 'simboard serve --help')"},
      {{"run", "sieve.elf", "--secondary=yes"}, "--secondary takes no value"},
      {{"run", "sieve.elf", "--passes="}, "--passes: '' is not a pass count"},
      {{"run", "sieve.elf", "--bogus=1"}, "unknown option '--bogus' for 'run' (try 'simboard run --help')"},
      {{"help", "frobnicate"}, "no help on 'frobnicate': the commands are run, serve and list"},
      {{"--passes", "5", "run", "sieve.elf"}, "'--passes' before a command (try 'simboard --help')"},
      {{"serve", "sieve.elf", "--free-running", "--deterministic"},
       "--free-running and --deterministic cannot both be given"},
      {{"run", "sieve.elf", "--free-running"},
       "--free-running is an option of serve, not of run (try 'simboard run --help')"},
  };
  for (const BadRow& row : rows) {
    SCOPED_TRACE(row.error);
    const auto command = parse_command_line(row.args);
    // Ends the test if the words were accepted, so that error() is read only from a failed parse.
    ASSERT_FALSE(command);
    EXPECT_EQ(row.error, command.error());
  }
}

}  // namespace
