#include "cli.hpp"

#include <charconv>
#include <fmt/format.h>

namespace simboard {

namespace {
using Error = std::unexpected<std::string>;

// "a,b::c" -> {"a", "b::c"}; every name non-empty.
std::expected<std::vector<std::string>, std::string> name_list(std::string_view option, std::string_view text) {
  std::vector<std::string> names;
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view name = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    if (name.empty()) return Error(fmt::format("{}: empty name in '{}'", option, text));
    names.emplace_back(name);
    if (comma == std::string_view::npos) return names;
    start = comma + 1;
  }
}
}  // namespace

std::optional<std::uint64_t> parse_number(std::string_view text, std::uint64_t max) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

std::string usage() {
  return "usage: simboard run IMAGE [--load ADDR] [--passes N] [--secondary] [--watch NAMES]\n"
         "                    [--signals NAMES] [--vcd FILE] [--svg FILE] [--array-svg NAME=FILE]\n"
         "                    [--no-stack-guard]\n"
         "       simboard serve IMAGE [--load ADDR] [--port PORT] [--listen ADDR] [--secondary] [--run]\n"
         "                      [--no-stack-guard]\n"
         "       simboard list IMAGE\n"
         "       simboard --help | --version\n"
         "\n"
         "Runs a big-endian ARM showcase image on a simulated two-core board.\n"
         "\n"
         "  run        boot the image and run loop passes, then print the loop's state\n"
         "  serve      serve the board to GDB over the remote serial protocol\n"
         "  list       print every variable --watch can show, with its type\n"
         "\n"
         "  --load ADDR    load address, a multiple of 4 (default 0x20000)\n"
         "  --passes N     loop passes to run (run; default 1000)\n"
         "  --secondary    release the second core once the primary reaches main\n"
         "  --no-stack-guard  do not stop the primary when its stack runs below its region\n"
         "  --watch NAMES  variables to show after the run, comma-separated: 'name' at\n"
         "                 file scope, 'routine::name' for a routine's static (run)\n"
         "  --signals NAMES  integer variables sampled at the head of every pass for\n"
         "                 --vcd and --svg (run; default plot1,plot2)\n"
         "  --vcd FILE     write the sampled signals as a Value Change Dump (run)\n"
         "  --svg FILE     draw the sampled signals against the pass number (run)\n"
         "  --array-svg NAME=FILE  draw a one-dimensional array against its index (run;\n"
         "                 may be repeated)\n"
         "  --port PORT    TCP port for GDB (serve; default 1234, 0 picks a free one)\n"
         "  --listen ADDR  address to listen on (serve; default 127.0.0.1). Whoever can\n"
         "                 reach the port controls the board: keep it on loopback\n"
         "                 unless the network is trusted\n"
         "  --run          start the cores at once (serve; default: wait for GDB)\n"
         "\n"
         "Numbers are decimal or 0x-prefixed hexadecimal.\n";
}

std::expected<Command, std::string> parse_command_line(std::span<const std::string_view> args) {
  Command command;
  if (args.empty()) return Error("no command given (try 'simboard --help')");
  const std::string_view verb = args[0];
  if (verb == "--help" || verb == "-h" || verb == "help") return command;
  if (verb == "--version") {
    command.kind = CommandKind::Version;
    return command;
  }
  if (verb == "run") command.kind = CommandKind::Run;
  else if (verb == "serve") command.kind = CommandKind::Serve;
  else if (verb == "list") command.kind = CommandKind::List;
  else return Error(fmt::format("unknown command '{}' (try 'simboard --help')", verb));

  const bool serve = command.kind == CommandKind::Serve;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    auto value = [&]() -> std::expected<std::string_view, std::string> {
      if (i + 1 >= args.size()) return Error(fmt::format("{} needs a value", arg));
      return args[++i];
    };
    if (arg == "--help" || arg == "-h") {
      command.kind = CommandKind::Help;
      return command;
    }
    if (command.kind == CommandKind::List && arg.starts_with("-")) {
      return Error(fmt::format("unknown option '{}' for '{}' (try 'simboard --help')", arg, verb));
    } else if (arg == "--secondary") {
      command.board.secondary = true;
    } else if (arg == "--no-stack-guard") {
      command.board.stack_guard = false;
    } else if (arg == "--load") {
      const auto text = value();
      if (!text) return Error(text.error());
      const auto n = parse_number(*text, 0xffffffffu);
      if (!n) return Error(fmt::format("--load: '{}' is not an address", *text));
      command.board.load_address = static_cast<std::uint32_t>(*n);
    } else if (arg == "--passes" && !serve) {
      const auto text = value();
      if (!text) return Error(text.error());
      const auto n = parse_number(*text, 1ull << 40);
      if (!n) return Error(fmt::format("--passes: '{}' is not a pass count", *text));
      command.passes = *n;
    } else if ((arg == "--watch" || arg == "--signals") && !serve) {
      const auto text = value();
      if (!text) return Error(text.error());
      auto names = name_list(arg, *text);
      if (!names) return Error(names.error());
      (arg == "--watch" ? command.watch : command.signals) = std::move(*names);
    } else if ((arg == "--vcd" || arg == "--svg") && !serve) {
      const auto text = value();
      if (!text) return Error(text.error());
      if (text->empty()) return Error(fmt::format("{} needs a file name", arg));
      (arg == "--vcd" ? command.vcd_path : command.svg_path) = std::string(*text);
    } else if (arg == "--array-svg" && !serve) {
      const auto text = value();
      if (!text) return Error(text.error());
      const std::size_t equals = text->find('=');
      if (equals == 0 || equals == std::string_view::npos || equals + 1 == text->size())
        return Error(fmt::format("--array-svg: '{}' is not NAME=FILE", *text));
      command.array_plots.push_back({std::string(text->substr(0, equals)), std::string(text->substr(equals + 1))});
    } else if (arg == "--port" && serve) {
      const auto text = value();
      if (!text) return Error(text.error());
      const auto n = parse_number(*text, 65535);
      if (!n) return Error(fmt::format("--port: '{}' is not a port from 0 to 65535", *text));
      command.port = static_cast<std::uint16_t>(*n);
    } else if (arg == "--listen" && serve) {
      const auto text = value();
      if (!text) return Error(text.error());
      command.listen = std::string(*text);
    } else if (arg == "--run" && serve) {
      command.start_running = true;
    } else if (arg.starts_with("-")) {
      return Error(fmt::format("unknown option '{}' for '{}' (try 'simboard --help')", arg, verb));
    } else if (command.image.empty()) {
      command.image = std::string(arg);
    } else {
      return Error(fmt::format("unexpected argument '{}'", arg));
    }
  }
  if (command.image.empty()) return Error(fmt::format("'{}' needs an IMAGE", verb));
  if (command.board.load_address % 4 != 0)
    return Error(fmt::format("--load: 0x{:x} is not a multiple of 4", command.board.load_address));
  return command;
}

}  // namespace simboard
