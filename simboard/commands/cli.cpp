/*
 * Turns the words of the command line into one Command, or into a one-line error at the first
 * problem met. The first word picks a row of the verb table; each later word is an option, an
 * option's value or the image. Options are looked up in the option table, whose apply functions
 * write straight into the Command. Rules that involve two options, or the final value of one, are
 * tested after the loop, since options may come in any order.
 */
#include "cli.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "option_table.hpp"

namespace simboard {

namespace {

using Error = std::unexpected<std::string>;

bool asks_for_help(std::string_view arg) { return arg == "--help" || arg == "-h"; }

// "--name=value" -> {"--name", "value"}; any other word -> {word, none}.
std::pair<std::string_view, std::optional<std::string_view>> split_value(std::string_view arg) {
  // The first '=' splits, so "--array-svg=sine=s.svg" gives the value "sine=s.svg". A word without
  // "--" stays whole, which lets an image path contain '='.
  const std::size_t equals = arg.find('=');
  if (!arg.starts_with("--") || equals == std::string_view::npos) return {arg, std::nullopt};
  return {arg.substr(0, equals), arg.substr(equals + 1)};
}

}  // namespace

std::expected<Command, std::string> parse_command_line(std::span<const std::string_view> args) {
  Command command;
  if (args.empty()) return Error("no command given (try 'simboard --help')");
  const std::string_view first = args[0];
  if (first == "--version") {
    if (args.size() > 1) return Error(fmt::format("unexpected argument '{}' after --version", args[1]));
    command.kind = CommandKind::Version;
    return command;
  }
  if (asks_for_help(first) || first == "help") {
    if (args.size() == 1) return command;
    const Verb* verb = find_verb(args[1]);
    if (!verb) return Error(fmt::format("no help on '{}': the commands are run, serve and list", args[1]));
    if (args.size() > 2) return Error(fmt::format("unexpected argument '{}'", args[2]));
    command.help_for = verb->kind;
    return command;
  }
  if (first.starts_with("-")) return Error(fmt::format("'{}' before a command (try 'simboard --help')", first));
  const Verb* verb = find_verb(first);
  if (!verb) return Error(fmt::format("unknown command '{}' (try 'simboard --help')", first));
  // Help wins over whatever else the line holds, as a user reaches for it when a line fails.
  if (std::ranges::any_of(args.subspan(1), asks_for_help)) {
    // kind is still Help here, so main prints the usage of this verb and the image is not
    // required.
    command.help_for = verb->kind;
    return command;
  }
  command.kind = verb->kind;

  for (std::size_t i = 1; i < args.size(); ++i) {
    const auto [name, inline_value] = split_value(args[i]);
    const Option* o = find_option(name);
    if (o && (o->verbs & verb->bit)) {
      if (o->value.empty() && inline_value) return Error(fmt::format("{} takes no value", name));
      if (!o->value.empty() && !inline_value && i + 1 >= args.size()) return Error(fmt::format("{} needs a value", name));
      // Without an inline value the next word is consumed, even if it begins with '-'; the check
      // above has made sure that it exists. "--passes=" counts as having a value, an empty one,
      // and apply judges it.
      const std::string_view value = o->value.empty() ? std::string_view{} : inline_value ? *inline_value : args[++i];
      if (auto applied = o->apply(command, name, value); !applied) return Error(applied.error());
    } else if (o) {
      return Error(fmt::format("{} is an option of {}, not of {} (try 'simboard {} --help')", name,
                               verb_names(o->verbs), verb->name, verb->name));
    } else if (name.starts_with("-")) {
      return Error(fmt::format("unknown option '{}' for '{}' (try 'simboard {} --help')", name, verb->name, verb->name));
    } else if (command.image.empty()) {
      command.image = std::string(name);
    } else {
      return Error(fmt::format("unexpected argument '{}' (the image is '{}')", name, command.image));
    }
  }
  if (command.image.empty()) return Error(fmt::format("'{}' needs an IMAGE (try 'simboard {} --help')", verb->name, verb->name));
  if (command.board.load_address % 4 != 0)
    return Error(fmt::format("--load: 0x{:x} is not a multiple of 4", command.board.load_address));
  if (command.free_running && command.board.deterministic)
    return Error("--free-running and --deterministic cannot both be given");
  // Must follow the conflict check: with --free-running this sets deterministic to false, and a
  // --deterministic given beside it would go unnoticed.
  if (command.kind == CommandKind::Serve) command.board.deterministic = !command.free_running;
  return command;
}

}  // namespace simboard
