// The command line of the project's small tools (the soak, the benchmarks): help
// asked for, or a count of arguments the tool does not take.
#pragma once

#include <optional>
#include <string_view>

namespace simboard {

// True when a command's only argument is --help or -h.
bool asks_for_help(int argc, const char* const* argv);

// --help alone: `help` on stdout and 0, the tool's exit status. Fewer than `least`
// or more than `most` arguments after the command's name: `help` on stderr and 2.
// nullopt otherwise: the tool goes on.
std::optional<int> help_or_usage_error(int argc, const char* const* argv, int least, int most,
                                       std::string_view help);

}  // namespace simboard
