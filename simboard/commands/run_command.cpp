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
#include "output_files.hpp"
#include "pass_sampler.hpp"
#include "progress_line.hpp"
#include "showcase_profile.hpp"
#include "svg_chart.hpp"
#include "value_format.hpp"
#include "vcd_writer.hpp"
#include "watch_table.hpp"

namespace simboard {

namespace {

// Watched when --watch names none: the loop's counters, and with the second
// core its background counters.
constexpr std::array<std::string_view, 7> kLoopCounters = {"mcount",   "plot1",  "plot2", "mstatic1",
                                                           "mstatic2", "period", "vint"};
constexpr std::array<std::string_view, 2> kBackgroundCounters = {"background::bcnt1", "background::bcnt2"};
constexpr std::string_view kSieveFlags = "flags";  // the prime sieve's candidates, one byte each

struct ArraySource {
  DebugVariable variable;
  std::string path;
};

// Every name of the command line, looked up before the board runs.
struct Sources {
  std::vector<DebugVariable> watched;
  std::vector<DebugVariable> signals;
  std::vector<ArraySource> arrays;
  std::optional<DebugVariable> flags;
};

std::vector<std::string> watched_names(const Command& command) {
  if (!command.watch.empty()) return command.watch;
  std::vector<std::string> names(kLoopCounters.begin(), kLoopCounters.end());
  if (command.board.secondary) names.insert(names.end(), kBackgroundCounters.begin(), kBackgroundCounters.end());
  return names;
}

bool is_integer_array(const VariableType& type) {
  return type.kind == TypeKind::Array && type.extents.size() == 1 && is_integer_type(*type.element);
}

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
      return std::unexpected(fmt::format("--signals: '{}' is a {}, not an integer", name, v->type->name));
    if (plotted) sources.signals.push_back(std::move(*v));
  }
  for (const ArrayPlot& plot : command.array_plots) {
    auto v = variables.find(plot.variable);
    if (!v) return std::unexpected(v.error());
    if (!is_integer_array(*v->type))
      return std::unexpected(
          fmt::format("--array-svg: '{}' is a {}, not an array of integers", plot.variable, v->type->name));
    sources.arrays.push_back({std::move(*v), plot.path});
  }
  if (auto flags = variables.find(kSieveFlags); flags && is_integer_array(*flags->type)) sources.flags = *flags;
  return sources;
}

// A signal's points: its first and last sample, and at each change the last pass
// of the old value and the first of the new; the samples between lie on the
// straight lines through these, so the chart draws the same as from every sample.
ChartSeries signal_series(const Signal& signal, const SampledPasses& passes) {
  ChartSeries series{signal.name, signal.type, {}, {}};
  auto add = [&](std::uint64_t pass, std::int64_t value) {
    series.x.push_back(static_cast<double>(pass));
    series.y.push_back(static_cast<double>(value));
  };
  for (std::size_t k = 0; k < signal.changes.size(); ++k) {
    const SignalChange& change = signal.changes[k];
    if (k > 0 && change.pass - 1 > signal.changes[k - 1].pass) add(change.pass - 1, signal.changes[k - 1].value);
    add(change.pass, change.value);
  }
  if (!signal.changes.empty() && passes.last > signal.changes.back().pass) add(passes.last, signal.changes.back().value);
  return series;
}

Chart signal_chart(const SignalTrace& trace) {
  Chart chart{"Signals at the head of each loop pass", "loop passes completed", {}};
  if (trace.passes)
    for (const Signal& s : trace.signals) chart.series.push_back(signal_series(s, *trace.passes));
  return chart;
}

Chart array_chart(const ArraySource& source, const BoardVariables& variables) {
  const VariableType& element = *source.variable.type->element;
  const auto bytes = variables.bytes(source.variable);
  // Bytes are mostly flags and codes: drawn as steps, not as a line through them.
  ChartSeries series{source.variable.name, element.name, {}, {}, element.size == 1};
  for (std::uint32_t i = 0; i < source.variable.type->extents[0]; ++i) {
    series.x.push_back(i);
    series.y.push_back(static_cast<double>(*integer_value(element, bytes.subspan(i * element.size, element.size))));
  }
  return {fmt::format("{} ({})", source.variable.name, source.variable.type->name), "index", {series}};
}

std::expected<std::vector<std::string>, std::string> write_outputs(const Command& command, const SignalTrace& trace,
                                                                   const Sources& sources,
                                                                   const BoardVariables& variables) {
  OutputFiles files;
  std::vector<std::string> written;
  auto stage = [&](const std::string& path, const std::string& contents) -> std::expected<void, std::string> {
    written.push_back(path);
    return files.stage(path, contents);
  };
  if (!command.vcd_path.empty()) {
    const std::filesystem::path vcd = command.vcd_path;
    if (auto staged = stage(command.vcd_path, vcd_document(trace, "showcase")); !staged)
      return std::unexpected(staged.error());
    const std::filesystem::path view = std::filesystem::path(vcd).replace_extension(".gtkw");
    // GTKWave looks a relative dump file up from its working directory, not beside the view.
    if (auto staged = stage(view.string(), gtkw_document(trace, "showcase", std::filesystem::absolute(vcd).string()));
        !staged)
      return std::unexpected(staged.error());
  }
  if (!command.svg_path.empty())
    if (auto staged = stage(command.svg_path, svg_chart(signal_chart(trace))); !staged)
      return std::unexpected(staged.error());
  for (const ArraySource& a : sources.arrays)
    if (auto staged = stage(a.path, svg_chart(array_chart(a, variables))); !staged)
      return std::unexpected(staged.error());
  if (auto committed = files.commit(); !committed) return std::unexpected(committed.error());
  return written;
}

std::string core_states(const Board& board, const RunResult& result) {
  const std::string_view primary = result.halted()                     ? "halted in _exit.crt0"
                                   : result.stop.kind == StopKind::Limit ? "running"
                                                                         : "stopped by a fault";
  std::string out = fmt::format("core 0      {}\n", primary);
  if (board.cores().count() > 1) out += "core 1      running\n";
  return out;
}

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
std::string signal_ranges(const SignalTrace& trace) {
  if (!trace.passes || trace.signals.empty()) return {};
  std::string ranges;
  for (const Signal& s : trace.signals) {
    const auto [low, high] = std::ranges::minmax(s.changes, {}, &SignalChange::value);
    ranges += fmt::format("{}{} from {} to {}", ranges.empty() ? "" : ", ", s.name, low.value, high.value);
  }
  return fmt::format("sampled     {}, at passes {} to {}\n", ranges, trace.passes->first, trace.passes->last);
}

}  // namespace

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

  PassSampler sampler(*variables, sources->signals);
  const bool on_terminal = &err == &std::cerr && ::isatty(STDERR_FILENO);
  ProgressLine progress(err, command.passes, on_terminal);
  b.probes().set_pass_observer([&](std::uint64_t completed) {
    sampler.sample(completed);
    progress.update(completed);
  });
  const RunResult result = b.run_passes(command.passes);
  b.probes().set_pass_observer(nullptr);
  progress.finish();

  const auto written = write_outputs(command, sampler.trace(), *sources, *variables);
  if (!written) {
    err << "simboard: " << written.error() << '\n';
    return 1;
  }

  std::vector<WatchRow> rows;
  for (const DebugVariable& v : sources->watched) rows.push_back({v.name, v.type->name, variables->value(v)});
  out << fmt::format("image       {}\nload        0x{:08x}\npasses      {}\n", command.image, b.options().load_address,
                     result.passes);
  out << core_states(b, result) << '\n' << watch_table(rows) << '\n' << loop_summary(b, *variables, *sources)
      << signal_ranges(sampler.trace());
  for (const std::string& path : *written) out << fmt::format("wrote       {}\n", path);

  if (result.stop.kind != StopKind::Limit && !result.halted()) {
    err << "simboard: " << (result.stop.detail.empty() ? "core stopped unexpectedly" : result.stop.detail) << '\n';
    return 2;
  }
  return 0;
}

}  // namespace simboard
