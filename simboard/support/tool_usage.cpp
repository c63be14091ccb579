/*
 * Answers a help request or a wrong argument count with the help text and an exit status, before
 * the tool starts its work.
 */
#include "tool_usage.hpp"

#include <cstdio>

namespace simboard {

bool asks_for_help(int argc, const char* const* argv) {
  if (argc != 2) return false;
  const std::string_view argument = argv[1];
  return argument == "--help" || argument == "-h";
}

std::optional<int> help_or_usage_error(int argc, const char* const* argv, int least, int most,
                                       std::string_view help) {
  // Comes before the count, which would otherwise reject a lone --help when least is 2.
  if (asks_for_help(argc, argv)) {
    std::fwrite(help.data(), 1, help.size(), stdout);
    return 0;
  }
  if (argc - 1 < least || argc - 1 > most) {
    std::fwrite(help.data(), 1, help.size(), stderr);
    return 2;
  }
  return std::nullopt;
}

}  // namespace simboard
