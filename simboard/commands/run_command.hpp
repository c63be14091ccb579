// `simboard run`: boots the image, runs loop passes, shows the watched variables
// and writes the sampled signals and array plots that were asked for.
#pragma once

#include <ostream>

#include "cli.hpp"

namespace simboard {

int run_showcase(const Command& command, std::ostream& out, std::ostream& err);

}  // namespace simboard
