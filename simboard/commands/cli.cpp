#include "cli.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <utility>

#include "text.hpp"

namespace simboard {

namespace {
using Error = std::unexpected<std::string>;
using Applied = std::expected<void, std::string>;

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

// The commands an option belongs to.
enum Verbs : unsigned { kRun = 1, kServe = 2, kList = 4 };

constexpr std::array<std::pair<std::string_view, CommandKind>, 3> kVerbs = {{
    {"run", CommandKind::Run}, {"serve", CommandKind::Serve}, {"list", CommandKind::List}}};

// One option of the command line: its name, the commands that take it, the value
// it reads (none for a switch), how it sets the command, and its line of help.
struct Option {
  std::string_view name;
  unsigned verbs;
  std::string_view value;  // as the help names it: "ADDR"; empty for a switch
  Applied (*apply)(Command& command, std::string_view option, std::string_view value);
  std::string_view help;
  std::string_view default_value = {};
};

Applied number_into(std::uint64_t& out, std::string_view option, std::string_view text, std::uint64_t max,
                    std::string_view what) {
  const auto n = parse_number(text, max);
  if (!n) return Error(fmt::format("{}: '{}' is not {}", option, text, what));
  out = *n;
  return {};
}

Applied file_into(std::string& out, std::string_view option, std::string_view text) {
  if (text.empty()) return Error(fmt::format("{} needs a file name", option));
  out = std::string(text);
  return {};
}

Applied names_into(std::vector<std::string>& out, std::string_view option, std::string_view text) {
  auto names = name_list(option, text);
  if (!names) return Error(names.error());
  out = std::move(*names);
  return {};
}

const Option kOptions[] = {
    {"--load", kRun | kServe, "ADDR",
     [](Command& c, std::string_view o, std::string_view v) -> Applied {
       std::uint64_t n = 0;
       if (auto ok = number_into(n, o, v, 0xffffffffu, "an address"); !ok) return ok;
       c.board.load_address = static_cast<std::uint32_t>(n);
       return {};
     },
     "load address, a multiple of 4", "0x20000"},
    {"--passes", kRun, "N",
     [](Command& c, std::string_view o, std::string_view v) { return number_into(c.passes, o, v, 1ull << 40, "a pass count"); },
     "loop passes to run", "1000"},
    {"--secondary", kRun | kServe, "",
     [](Command& c, std::string_view, std::string_view) -> Applied {
       c.board.secondary = true;
       return {};
     },
     "release the second core once the primary reaches main"},
    {"--no-stack-guard", kRun | kServe, "",
     [](Command& c, std::string_view, std::string_view) -> Applied {
       c.board.stack_guard = false;
       return {};
     },
     "do not stop the primary when its stack runs below its region"},
    {"--deterministic", kRun | kServe, "",
     [](Command& c, std::string_view, std::string_view) -> Applied {
       c.board.deterministic = true;
       return {};
     },
     "run the two cores in turns of a fixed count of their instructions on one baton: the same "
     "interleaving, and so the same output, on every run; without it each core runs free on a host thread. "
     "Served so, the board keeps a history for executing backwards (GDB's reverse-step, reverse-continue)"},
    {"--history", kServe, "MIB",
     [](Command& c, std::string_view o, std::string_view v) -> Applied {
       std::uint64_t n = 0;
       if (auto ok = number_into(n, o, v, 1u << 16, "a size in MiB"); !ok) return ok;
       c.board.history_limit = static_cast<std::size_t>(n) << 20;
       return {};
     },
     "memory for the history of a --deterministic board; when it is full the oldest checkpoints go; 0 keeps none",
     "256"},
    {"--watch", kRun, "NAMES",
     [](Command& c, std::string_view o, std::string_view v) { return names_into(c.watch, o, v); },
     "variables to show after the run, comma-separated: 'name' at file scope, 'routine::name' for a "
     "routine's static"},
    {"--signals", kRun, "NAMES",
     [](Command& c, std::string_view o, std::string_view v) { return names_into(c.signals, o, v); },
     "integer variables sampled at the head of every pass for --vcd and --svg", "plot1,plot2"},
    {"--vcd", kRun, "FILE", [](Command& c, std::string_view o, std::string_view v) { return file_into(c.vcd_path, o, v); },
     "write the sampled signals as a Value Change Dump"},
    {"--svg", kRun, "FILE", [](Command& c, std::string_view o, std::string_view v) { return file_into(c.svg_path, o, v); },
     "draw the sampled signals against the pass number"},
    {"--array-svg", kRun, "NAME=FILE",
     [](Command& c, std::string_view o, std::string_view v) -> Applied {
       const std::size_t equals = v.find('=');
       if (equals == 0 || equals == std::string_view::npos || equals + 1 == v.size())
         return Error(fmt::format("{}: '{}' is not NAME=FILE", o, v));
       c.array_plots.push_back({std::string(v.substr(0, equals)), std::string(v.substr(equals + 1))});
       return {};
     },
     "draw a one-dimensional array against its index; may be repeated"},
    {"--port", kServe, "PORT",
     [](Command& c, std::string_view o, std::string_view v) -> Applied {
       std::uint64_t n = 0;
       if (auto ok = number_into(n, o, v, 65535, "a port from 0 to 65535"); !ok) return ok;
       c.port = static_cast<std::uint16_t>(n);
       return {};
     },
     "TCP port for GDB, 0 picks a free one", "1234"},
    {"--listen", kServe, "ADDR",
     [](Command& c, std::string_view, std::string_view v) -> Applied {
       c.listen = std::string(v);
       return {};
     },
     "address to listen on. Whoever can reach the port controls the board: keep it on loopback unless the "
     "network is trusted",
     "127.0.0.1"},
    {"--run", kServe, "",
     [](Command& c, std::string_view, std::string_view) -> Applied {
       c.start_running = true;
       return {};
     },
     "start the cores at once", "wait for GDB"},
};

const Option* find_option(std::string_view name) {
  for (const Option& o : kOptions)
    if (o.name == name) return &o;
  return nullptr;
}

unsigned verb_bit(CommandKind kind) {
  return kind == CommandKind::Run ? kRun : kind == CommandKind::Serve ? kServe : kList;
}

std::string synopsis(const Option& o) {
  return o.value.empty() ? fmt::format("[{}]", o.name) : fmt::format("[{} {}]", o.name, o.value);
}

constexpr std::size_t kWidth = 80;
constexpr std::size_t kHelpColumn = 20;  // where an option's help begins

// Appends the words to `out`, whose last line is `column` wide, one space apart,
// breaking lines before kWidth columns; a continuation line starts at `indent`.
void wrap(std::string& out, std::span<const std::string_view> words, std::size_t column, std::size_t indent) {
  for (std::size_t w = 0; w < words.size(); ++w) {
    if (w > 0 && column + 1 + words[w].size() > kWidth) {
      out += '\n' + std::string(indent, ' ');
      column = indent;
    } else if (w > 0) {
      out += ' ';
      ++column;
    }
    out += words[w];
    column += words[w].size();
  }
  out += '\n';
}

}  // namespace

std::string usage() {
  std::string out;
  for (const auto& [verb, kind] : kVerbs) {
    std::vector<std::string> parts = {fmt::format("{} simboard {} IMAGE", out.empty() ? "usage:" : "      ", verb)};
    for (const Option& o : kOptions)
      if (o.verbs & verb_bit(kind)) parts.push_back(synopsis(o));
    const std::vector<std::string_view> words(parts.begin(), parts.end());
    wrap(out, words, 0, words.front().size() + 1);
  }
  out += "       simboard --help | --version\n"
         "\n"
         "Runs a big-endian ARM showcase image on a simulated two-core board.\n"
         "\n"
         "  run        boot the image and run loop passes, then print the loop's state\n"
         "  serve      serve the board to GDB over the remote serial protocol\n"
         "  list       print every variable --watch can show, with its type\n"
         "\n";
  for (const Option& o : kOptions) {
    std::string head = fmt::format("  {}{}{}", o.name, o.value.empty() ? "" : " ", o.value);
    std::vector<std::string> notes;
    if (o.verbs != (kRun | kServe)) {
      std::string verbs;
      for (const auto& [verb, kind] : kVerbs)
        if (o.verbs & verb_bit(kind)) verbs += (verbs.empty() ? "" : ", ") + std::string(verb);
      notes.push_back(verbs);
    }
    if (!o.default_value.empty()) notes.push_back(fmt::format("default {}", o.default_value));
    std::string text(o.help);
    if (!notes.empty()) text += fmt::format(" ({})", fmt::join(notes, "; "));
    if (head.size() + 1 > kHelpColumn) {
      out += head + '\n';
      head.clear();
    }
    head.resize(kHelpColumn, ' ');
    out += head;
    wrap(out, words_of(text), kHelpColumn, kHelpColumn);
  }
  return out + "\nNumbers are decimal or 0x-prefixed hexadecimal.\n";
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
  const auto known = std::ranges::find(kVerbs, verb, &std::pair<std::string_view, CommandKind>::first);
  if (known == kVerbs.end()) return Error(fmt::format("unknown command '{}' (try 'simboard --help')", verb));
  command.kind = known->second;

  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      command.kind = CommandKind::Help;
      return command;
    }
    if (const Option* o = find_option(arg); o && (o->verbs & verb_bit(command.kind))) {
      if (!o->value.empty() && i + 1 >= args.size()) return Error(fmt::format("{} needs a value", arg));
      const std::string_view value = o->value.empty() ? std::string_view{} : args[++i];
      if (auto applied = o->apply(command, arg, value); !applied) return Error(applied.error());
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
