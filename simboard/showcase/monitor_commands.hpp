// The debugger's `monitor` commands on the showcase board.
#pragma once

#include <string_view>

#include "board.hpp"

namespace simboard {

MonitorResult monitor_command(Board& board, std::string_view command);

}  // namespace simboard
