/*
 * Holds the tables of commands and options, with the functions that store an option's value in a
 * Command. The parser finds a row by name, tests its verb bits against the chosen command and
 * calls its apply, passing the option's name for use in messages. The small helpers before the
 * tables convert numbers, file names and name lists, and leave the target unchanged when they
 * refuse the text. Rules between options are left to the parser, since an apply function runs
 * before later words are read.
 */
#include "option_table.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "text.hpp"

namespace simboard {

namespace {

using Error = std::unexpected<std::string>;
using Applied = std::expected<void, std::string>;

// "a,b::c" -> {"a", "b::c"}; every name non-empty.
std::expected<std::vector<std::string>, std::string> name_list(std::string_view option, std::string_view text) {
  // Empty text, "a,,b" and "a," all fail: each comma must be followed by another name, and the
  // loop ends at the first name with no comma after it.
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

Applied number_into(std::uint64_t& out, std::string_view option, std::string_view text, std::uint64_t max,
                    std::string_view what) {
  // parse_number refuses values above max, which is what lets callers narrow the result without
  // loss. The what text completes the message, as in "--port: 'x' is not a port from 0 to 65535".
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
  // Replaces the whole list, so --signals drops the default plot1 and plot2, and a repeated option
  // keeps just its last list.
  out = std::move(*names);
  return {};
}

// Each row has a bit of its own, matched against an option's verbs mask; a new command needs a new
// bit as well as a row.
constexpr Verb kVerbs[] = {
    {"run", CommandKind::Run, kRun, "boot the image and run loop passes, then print the loop's state"},
    {"serve", CommandKind::Serve, kServe, "serve the board to GDB over the remote serial protocol"},
    {"list", CommandKind::List, kList, "print every variable --watch can show, with its type"},
};

// The row order is the order of the options in the man page. The last field is text for the reader
// and sets nothing: the value in force without the option is the initializer in Command or
// BoardOptions, so a changed default must be changed in both places. The lambdas capture nothing,
// as apply is a plain function pointer.
const Option kOptions[] = {
    {"--load", kRun | kServe, "ADDR",
     [](Command& c, std::string_view o, std::string_view v) -> Applied {
       // number_into writes 64 bits, so the value lands in a local first; the limit 0xffffffff
       // makes the cast below exact. The multiple-of-4 rule is tested in parse_command_line.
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
     "release core 1 once core 0 has reached main"},
    {"--no-stack-guard", kRun | kServe, "",
     [](Command& c, std::string_view, std::string_view) -> Applied {
       c.board.stack_guard = false;
       return {};
     },
     "let core 0 run on when it stores below its stack region (by default it stops, reported as a stack overflow)"},
    {"--deterministic", kRun | kServe, "",
     [](Command& c, std::string_view, std::string_view) -> Applied {
       // For run this is the setting itself. For serve the parser later derives the field from
       // free_running, so there the switch matters just for the conflict check.
       c.board.deterministic = true;
       return {};
     },
     "run the two cores in turns of a fixed count of their instructions: the same interleaving, and so "
     "the same output, on every run; cores that share no variable take their turns at once on two host "
     "threads. Without it run lets each core run free on a host thread; serve is deterministic unless "
     "--free-running, and keeps a history for executing backwards (GDB's reverse-step, reverse-continue)"},
    {"--free-running", kServe, "",
     [](Command& c, std::string_view, std::string_view) -> Applied {
       // Kept apart from board.deterministic so that the parser can tell when both switches were
       // given.
       c.free_running = true;
       return {};
     },
     "let each core run free on a host thread: no history, and GDB's reverse commands are refused with "
     "the reason"},
    {"--history", kServe, "MIB",
     [](Command& c, std::string_view o, std::string_view v) -> Applied {
       std::uint64_t n = 0;
       if (auto ok = number_into(n, o, v, 1u << 16, "a size in MiB"); !ok) return ok;
       // MiB to bytes: 256 becomes 268435456. The largest accepted value, 65536, becomes 2 to the
       // power 36.
       c.board.history_limit = static_cast<std::size_t>(n) << 20;
       return {};
     },
     "memory for the history of a deterministic board; when it is full the oldest checkpoints go; 0 keeps none",
     "256"},
    {"--trace-buffer", kServe, "MIB",
     [](Command& c, std::string_view o, std::string_view v) -> Applied {
       std::uint64_t n = 0;
       if (auto ok = number_into(n, o, v, 1u << 12, "a size in MiB"); !ok) return ok;
       // Zero passes the range check in number_into, so it is refused separately; --history, in
       // contrast, accepts 0 as a way to keep no history.
       if (n == 0) return Error(fmt::format("{}: the trace buffer needs at least 1 MiB", o));
       c.trace_buffer = static_cast<std::size_t>(n) << 20;
       return {};
     },
     "memory for the frames of GDB's tracepoints unless GDB asks for another size (set trace-buffer-size); "
     "a full buffer stops tracing, or drops its oldest frames when GDB asks for a circular one",
     "16"},
    {"--watch", kRun, "NAMES",
     [](Command& c, std::string_view o, std::string_view v) { return names_into(c.watch, o, v); },
     "variables to show after the run, comma-separated: 'name' at file scope, 'routine::name' for a "
     "routine's static"},
    {"--signals", kRun, "NAMES",
     [](Command& c, std::string_view o, std::string_view v) { return names_into(c.signals, o, v); },
     "integer variables sampled at the head of every pass for --vcd and --svg", "plot1,plot2"},
    {"--vcd", kRun, "FILE", [](Command& c, std::string_view o, std::string_view v) { return file_into(c.vcd_path, o, v); },
     "write the sampled signals as a Value Change Dump as the run goes, one time unit a pass, and beside it, "
     "as FILE with the extension .gtkw, a GTKWave view that shows them as analog traces"},
    {"--svg", kRun, "FILE", [](Command& c, std::string_view o, std::string_view v) { return file_into(c.svg_path, o, v); },
     "draw the sampled signals against the pass number; signals whose ranges differ by more than ten times "
     "get a lane each, with its own y axis"},
    {"--array-svg", kRun, "NAME=FILE",
     [](Command& c, std::string_view o, std::string_view v) -> Applied {
       // Refuses "=a.svg", "a" and "a=". The split is at the first '=', so the file name may
       // contain more of them.
       const std::size_t equals = v.find('=');
       if (equals == 0 || equals == std::string_view::npos || equals + 1 == v.size())
         return Error(fmt::format("{}: '{}' is not NAME=FILE", o, v));
       // Appends where the other file options overwrite, which is what makes repeating the option
       // add plots.
       c.array_plots.push_back({std::string(v.substr(0, equals)), std::string(v.substr(equals + 1))});
       return {};
     },
     "draw a one-dimensional integer array against its index after the run (an array of bytes in steps); "
     "may be repeated"},
    {"--port", kServe, "PORT",
     [](Command& c, std::string_view o, std::string_view v) -> Applied {
       std::uint64_t n = 0;
       // The limit is the largest 16-bit value, so the cast below loses nothing; 0 is let through
       // as the request for a free port.
       if (auto ok = number_into(n, o, v, 65535, "a port from 0 to 65535"); !ok) return ok;
       c.port = static_cast<std::uint16_t>(n);
       return {};
     },
     "TCP port for GDB; 0 picks a free one and prints it", "1234"},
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

}  // namespace

std::span<const Verb> verbs() { return kVerbs; }
std::span<const Option> options() { return kOptions; }

// Names must match in full; abbreviations are not found. The pointer refers to a static table row,
// so it stays valid and the caller does not own it.
const Verb* find_verb(std::string_view name) {
  const auto found = std::ranges::find(kVerbs, name, &Verb::name);
  return found == std::end(kVerbs) ? nullptr : found;
}

// The search result is dereferenced without a test, so the kind must have a row: Help and Version
// have none.
const Verb& verb_of(CommandKind kind) { return *std::ranges::find(kVerbs, kind, &Verb::kind); }

// Expects the bare name: the parser cuts off "=value" first, as "--passes=5" would match no row.
const Option* find_option(std::string_view name) {
  const auto found = std::ranges::find(kOptions, name, &Option::name);
  return found == std::end(kOptions) ? nullptr : found;
}

// Names come in table order whatever the mask, and a mask without known bits gives an empty
// string.
std::string verb_names(unsigned bits) {
  std::string names;
  for (const Verb& v : kVerbs)
    if (bits & v.bit) names += (names.empty() ? "" : ", ") + std::string(v.name);
  return names;
}

}  // namespace simboard
