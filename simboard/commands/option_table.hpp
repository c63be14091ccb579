// The table the command line is made from: the commands, and every option with
// the commands that take it, its value, how it sets the command and its help.
// The parser, `--help` and the man page all read it.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "cli.hpp"

namespace simboard {

// The commands an option belongs to, as bits.
enum Verbs : unsigned { kRun = 1, kServe = 2, kList = 4 };

struct Verb {
  std::string_view name;
  CommandKind kind;
  unsigned bit;
  std::string_view summary;  // one line: what the command does
};

struct Option {
  std::string_view name;
  unsigned verbs;
  std::string_view value;  // as the help names it: "ADDR"; empty for a switch
  std::expected<void, std::string> (*apply)(Command& command, std::string_view option, std::string_view value);
  std::string_view help;
  std::string_view default_value = {};
};

std::span<const Verb> verbs();
std::span<const Option> options();

const Verb* find_verb(std::string_view name);
const Verb& verb_of(CommandKind kind);  // kind is Run, Serve or List
const Option* find_option(std::string_view name);

// "run, serve" for an option's commands.
std::string verb_names(unsigned bits);

}  // namespace simboard
