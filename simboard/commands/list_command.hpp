// `simboard list`: every variable of the image that `run --watch` can show, with
// its type as the watch table spells it.
#pragma once

#include <ostream>

#include "cli.hpp"

namespace simboard {

int list_variables(const Command& command, std::ostream& out, std::ostream& err);

}  // namespace simboard
