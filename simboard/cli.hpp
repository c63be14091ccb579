// The command line of simboard: parsing into a command, and the usage text.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "board.hpp"

namespace simboard {

enum class CommandKind { Help, Run, Serve };

struct Command {
  CommandKind kind = CommandKind::Help;
  std::string image;
  BoardOptions board;
  std::uint64_t passes = 1000;        // run
  std::uint16_t port = 1234;          // serve
  std::string listen = "127.0.0.1";   // serve
  bool start_running = false;         // serve --run
};

// Parses argv[1..]; the error is one line for the user.
std::expected<Command, std::string> parse_command_line(std::span<const std::string_view> args);
std::string usage();

// A number in decimal or with a 0x prefix, within [0, max].
std::optional<std::uint64_t> parse_number(std::string_view text, std::uint64_t max);

}  // namespace simboard
