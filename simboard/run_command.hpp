// `simboard run`: boots the image, runs loop passes and prints the loop's state.
#pragma once

#include <ostream>

#include "cli.hpp"

namespace simboard {

int run_showcase(const Command& command, std::ostream& out, std::ostream& err);

}  // namespace simboard
