// The command line of simboard: parsing into a command, and the usage text.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "board_options.hpp"

namespace simboard {

enum class CommandKind { Help, Version, Run, Serve, List };

// A one-dimensional array variable drawn against its index into an SVG file.
struct ArrayPlot {
  std::string variable;
  std::string path;
};

struct Command {
  CommandKind kind = CommandKind::Help;
  std::optional<CommandKind> help_for;  // help: one command's, or (none) the whole line's
  std::string image;
  BoardOptions board;
  std::uint64_t passes = 1000;        // run
  std::vector<std::string> watch;     // run --watch: variables for the table (empty: the loop's counters)
  std::vector<std::string> signals = {"plot1", "plot2"};  // run --signals: sampled at every pass head
  std::string vcd_path;               // run --vcd
  std::string svg_path;               // run --svg
  std::vector<ArrayPlot> array_plots; // run --array-svg
  std::uint16_t port = 1234;          // serve
  std::string listen = "127.0.0.1";   // serve
  bool start_running = false;         // serve --run
  std::size_t trace_buffer = std::size_t{16} << 20;  // serve --trace-buffer
  bool free_running = false;          // serve --free-running
};

// Parses argv[1..]; the error is one line for the user. An option's value comes as
// the next word or after '=' ("--passes=5").
std::expected<Command, std::string> parse_command_line(std::span<const std::string_view> args);
// The help of one command (Run, Serve, List), or of the whole command line.
std::string usage(std::optional<CommandKind> command = std::nullopt);

}  // namespace simboard
