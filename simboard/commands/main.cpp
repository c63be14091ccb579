// simboard: the simulated two-core board for the showcase image.
#include <exception>
#include <iostream>
#include <string_view>
#include <vector>

#include "cli.hpp"
#include "list_command.hpp"
#include "run_command.hpp"
#include "serve_command.hpp"
#include "version.hpp"

// Exit status 2 means the command line was refused, 1 that a command threw; the list, run and
// serve functions otherwise choose the status themselves.
int main(int argc, char** argv) {
  // The views point into argv's own strings, which outlive every use here.
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const auto command = simboard::parse_command_line(args);
  if (!command) {
    std::cerr << "simboard: " << command.error() << '\n';
    return 2;
  }
  try {
    switch (command->kind) {
      case simboard::CommandKind::Help: std::cout << simboard::usage(command->help_for); return 0;
      case simboard::CommandKind::Version: std::cout << simboard::version_text(); return 0;
      case simboard::CommandKind::List: return simboard::list_variables(*command, std::cout, std::cerr);
      case simboard::CommandKind::Run: return simboard::run_showcase(*command, std::cout, std::cerr);
      case simboard::CommandKind::Serve: return simboard::serve_showcase(*command, std::cout, std::cerr);
    }
  } catch (const std::exception& e) {
    std::cerr << "simboard: " << e.what() << '\n';
    return 1;
  }
  // Reached if kind matches no case; falling off the end of main would report success instead.
  return 1;
}
