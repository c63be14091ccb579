// The board's own monitor commands; the GDB server offers a probe's (reset, halt,
// memory, registers) before these, and lists these lines after its own in `help`.
#include "monitor_commands.hpp"

#include <fmt/format.h>

namespace simboard {

MonitorResult monitor_command(Board& board, std::string_view command) {
  if (command == "secondary") {
    board.release_secondary();
    return {true, "core 1 released at its entry point\n"};
  }
  if (command == "offset") return {true, fmt::format("load offset 0x{:08x}\n", board.options().load_address)};
  if (command == "passes") return {true, fmt::format("{} loop passes completed\n", board.probes().passes())};
  if (command == "help")
    return {true,
            "  secondary                  start the second core at its entry point\n"
            "  offset                     show the load offset\n"
            "  passes                     show the loop passes completed\n"};
  return {false, fmt::format("unknown monitor command '{}'\n", command)};
}

}  // namespace simboard
