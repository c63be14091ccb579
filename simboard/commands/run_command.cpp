/*
 * Runs a board image for a number of loop passes and reports what came of it. run_showcase
 * resolves the command line's names into Sources and opens the output files before the first pass,
 * so a bad name or path ends the command early. While the board runs, an observer feeds the
 * sampler at the pass heads. Only afterwards are the files finished, the watched values read and
 * the report printed. The helpers each turn one part of the results into text.
 */
#include "run_command.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <optional>
#include <string_view>
#include <vector>

#include "board_variables.hpp"
#include "pass_sampler.hpp"
#include "progress_line.hpp"
#include "run_outputs.hpp"
#include "showcase_profile.hpp"
#include "value_format.hpp"
#include "watch_table.hpp"

namespace simboard {

namespace {

// Watched when --watch names none: the loop's counters, and with the second
// core its background counters.
constexpr std::array<std::string_view, 7> kLoopCounters = {"mcount",   "plot1",  "plot2", "mstatic1",
                                                           "mstatic2", "period", "vint"};
constexpr std::array<std::string_view, 2> kBackgroundCounters = {"background::bcnt1", "background::bcnt2"};
constexpr std::string_view kSieveFlags = "flags";  // the prime sieve's candidates, one byte each

// Every name of the command line, looked up before the board runs.
struct Sources {
  std::vector<DebugVariable> watched;
  // Empty when no plot is asked for; the sampler then has nothing to sample.
  std::vector<DebugVariable> signals;
  std::vector<ArraySource> arrays;
  // Empty when the image has no such array of integers; the report then leaves its line out.
  std::optional<DebugVariable> flags;
};

// Names given with --watch replace the default counters rather than add to them. The background
// counters join the defaults only when the second core is released.
std::vector<std::string> watched_names(const Command& command) {
  if (!command.watch.empty()) return command.watch;
  std::vector<std::string> names(kLoopCounters.begin(), kLoopCounters.end());
  if (command.board.secondary) names.insert(names.end(), kBackgroundCounters.begin(), kBackgroundCounters.end());
  return names;
}

// "an int", "a struct shortrecord": a type named with its article.
std::string with_article(std::string_view type) {
  // The empty check comes first because front() needs at least one character.
  const bool vowel = !type.empty() && std::string_view("aeiou").find(type.front()) != std::string_view::npos;
  return fmt::format("{} {}", vowel ? "an" : "a", type);
}

// One dimension only: array_chart in run_outputs.cpp takes extents[0] as the whole length and
// reads each element as an integer.
bool is_integer_array(const VariableType& type) {
  return type.kind == TypeKind::Array && type.extents.size() == 1 && is_integer_type(*type.element);
}

// Stops at the first name that cannot be used and returns its error. The default counters take the
// same path as names from --watch, so an image that lacks one of them is refused too.
std::expected<Sources, std::string> find_sources(BoardVariables& variables, const Command& command) {
  Sources sources;
  for (const std::string& name : watched_names(command)) {
    auto v = variables.find(name);
    if (!v) return std::unexpected(v.error());
    sources.watched.push_back(std::move(*v));
  }
  // Checked even when no plot is asked for, as --watch is; sampled only for one.
  const bool plotted = !command.vcd_path.empty() || !command.svg_path.empty();
  for (const std::string& name : command.signals) {
    auto v = variables.find(name);
    if (!v) return std::unexpected(v.error());
    if (!is_integer_type(*v->type))
      return std::unexpected(fmt::format("--signals: '{}' is {}, not an integer", name, with_article(v->type->name)));
    if (plotted) sources.signals.push_back(std::move(*v));
  }
  for (const ArrayPlot& plot : command.array_plots) {
    auto v = variables.find(plot.variable);
    if (!v) return std::unexpected(v.error());
    if (!is_integer_array(*v->type))
      return std::unexpected(
          fmt::format("--array-svg: '{}' is {}, not an array of integers", plot.variable, with_article(v->type->name)));
    sources.arrays.push_back({std::move(*v), plot.path});
  }
  // This lookup may fail without failing the command, since nobody asked for the array by name.
  if (auto flags = variables.find(kSieveFlags); flags && is_integer_array(*flags->type)) sources.flags = *flags;
  return sources;
}

// The halt is tested before the stop kind, so a halted core is reported as halted whatever its
// stop kind says; only what is neither halted nor at the pass limit counts as a fault.
std::string core_states(const Command& command, const RunResult& result) {
  const std::string_view primary = result.halted()                     ? "halted in _exit.crt0"
                                   : result.stop.kind == StopKind::Limit ? "running"
                                                                         : "stopped by a fault";
  return fmt::format("core 0      {}\ncore 1      {}\n", primary,
                     command.board.secondary ? "running" : "not released (--secondary releases it)");
}

// Reads the board as the run left it, so it has to be called after the last pass. For an array of
// bytes 1, 0, 1, 1 the first line says 3 of 4.
std::string loop_summary(const Board& board, const BoardVariables& variables, const Sources& sources) {
  std::string out;
  if (sources.flags) {
    const auto bytes = variables.bytes(*sources.flags);
    out += fmt::format("flags set   {} of {}\n", std::ranges::count_if(bytes, [](std::uint8_t b) { return b != 0; }),
                       bytes.size());
  }
  out += fmt::format("stack used  {} of {} bytes\n", board.probes().stack_high_water(),
                     board.address_of("__stack_end") - board.address_of("__stack_start"));
  return out;
}

// The range each signal swept, in words: what the plot shows.
std::string signal_ranges(const PassSampler& sampler) {
  // Without a sampled pass the envelopes have no range, and the dereferences below rely on this
  // return.
  if (!sampler.passes() || sampler.signals().empty()) return {};
  std::string ranges;
  for (std::size_t s = 0; s < sampler.signals().size(); ++s) {
    const auto [low, high] = *sampler.envelopes()[s].range();
    ranges += fmt::format("{}{} from {} to {}", ranges.empty() ? "" : ", ", sampler.signals()[s].name, low, high);
  }
  return fmt::format("sampled     {}, at passes {} to {}\n", ranges, sampler.passes()->first, sampler.passes()->last);
}

}  // namespace

// Returns 0 when the passes ran or the core halted, 1 when something could not be opened, found or
// written, and 2 when the core stopped for another reason.
int run_showcase(const Command& command, std::ostream& out, std::ostream& err) {
  BoardOptions options = command.board;
  options.history_limit = 0;  // nothing goes backwards in a run
  auto board = open_showcase_board(command.image, options);
  if (!board) {
    err << "simboard: " << board.error() << '\n';
    return 1;
  }
  Board& b = **board;
  auto variables = BoardVariables::open(b, command.image);
  if (!variables) {
    err << "simboard: " << variables.error() << '\n';
    return 1;
  }
  const auto sources = find_sources(*variables, command);
  if (!sources) {
    err << "simboard: " << sources.error() << '\n';
    return 1;
  }

  // Declared before the outputs and so destroyed after them: the destructor of RunOutputs still
  // calls into the sampler.
  PassSampler sampler(*variables, sources->signals);
  auto outputs = RunOutputs::open(command, sampler, sources->arrays);
  if (!outputs) {
    err << "simboard: " << outputs.error() << '\n';
    return 1;
  }
  // isatty asks about descriptor 2, which tells something about `err` only if `err` is std::cerr
  // itself.
  const bool on_terminal = &err == &std::cerr && ::isatty(STDERR_FILENO);
  ProgressLine progress(err, command.passes, on_terminal);
  // Sampling the secondary's counters at the primary's pass heads makes the cores
  // of a deterministic board take their turns one after the other.
  const bool samples_secondary = std::ranges::any_of(sources->signals, [](const DebugVariable& v) {
    return std::ranges::find(kBackgroundCounters, v.name) != kBackgroundCounters.end();
  });
  // The observer refers to locals of this function, so it is taken off again as soon as the run
  // returns.
  b.probes().set_pass_observer(
      [&](std::uint64_t completed) {
        sampler.sample(completed);
        progress.update(completed);
      },
      samples_secondary);
  const RunResult result = b.run_passes(command.passes);
  b.probes().set_pass_observer(nullptr);
  progress.finish();

  // Comes before the report, so a file that cannot be written leaves `out` empty. It also comes
  // before the fault check below: a run that faults still leaves its plots up to that point.
  const auto written = (*outputs)->finish(*variables);
  if (!written) {
    err << "simboard: " << written.error() << '\n';
    return 1;
  }

  std::vector<WatchRow> rows;
  // The values are those after the last pass, not samples taken on the way.
  for (const DebugVariable& v : sources->watched) rows.push_back({v.name, v.type->name, variables->value(v)});
  out << fmt::format("image       {}\nload        0x{:08x}\npasses      {}\n", command.image, b.options().load_address,
                     result.passes);
  out << core_states(command, result) << '\n' << watch_table(rows) << '\n' << loop_summary(b, *variables, *sources)
      << signal_ranges(sampler);
  for (const std::string& path : *written) out << fmt::format("wrote       {}\n", path);

  // The same split as in core_states: the pass limit and a halt are normal ends. The report is
  // already out by now, so a fault adds its message and the exit code.
  if (result.stop.kind != StopKind::Limit && !result.halted()) {
    err << "simboard: " << (result.stop.detail.empty() ? "core stopped unexpectedly" : result.stop.detail) << '\n';
    return 2;
  }
  return 0;
}

}  // namespace simboard
