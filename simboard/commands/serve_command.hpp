// `simboard serve`: the board behind a GDB remote-serial-protocol server.
#pragma once

#include <ostream>

#include "cli.hpp"

namespace simboard {

int serve_showcase(const Command& command, std::ostream& out, std::ostream& err);

}  // namespace simboard
