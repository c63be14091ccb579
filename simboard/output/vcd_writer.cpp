#include "vcd_writer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace simboard {

namespace {

// Identifier codes: printable ASCII from '!' to '~', several characters for
// more than 94 signals.
std::string identifier(std::size_t index) {
  constexpr std::size_t kFirst = '!';
  constexpr std::size_t kCount = '~' - '!' + 1;
  std::string code;
  do {
    code += static_cast<char>(kFirst + index % kCount);
    index /= kCount;
  } while (index > 0);
  return code;
}

// A vector value change: the value's two's complement bits, all `width` of them.
std::string vector_change(std::int64_t value, std::uint32_t width, const std::string& code) {
  std::string bits(width, '0');
  const auto pattern = static_cast<std::uint64_t>(value);
  for (std::uint32_t i = 0; i < width && i < 64; ++i)
    if ((pattern >> i) & 1u) bits[width - 1 - i] = '1';
  return fmt::format("b{} {}\n", bits, code);
}

}  // namespace

std::string vcd_document(const SignalTrace& trace, std::string_view scope) {
  // VCD has no unit "pass": the timescale's second stands for one. Signals are
  // `integer`, which viewers show as signed decimals (a `wire` shows as bits).
  std::string out =
      "$version simboard run $end\n"
      "$comment one time unit (1 s) is one loop pass: the value at time n is the one sampled at the head "
      "of the pass after n passes $end\n"
      "$timescale 1 s $end\n";
  out += fmt::format("$scope module {} $end\n", scope);
  for (std::size_t s = 0; s < trace.signals.size(); ++s)
    out += fmt::format("$var integer {} {} {} $end\n", trace.signals[s].width, identifier(s), trace.signals[s].name);
  out += "$upscope $end\n$enddefinitions $end\n";

  if (!trace.passes) return out;
  // The first pass dumps every value; after it, the passes where any value
  // changed, in order, each signal's changes taken as they come.
  std::vector<std::size_t> next(trace.signals.size(), 0);
  auto changes_at = [&](std::uint64_t pass) {
    std::string changes;
    for (std::size_t s = 0; s < trace.signals.size(); ++s) {
      const Signal& signal = trace.signals[s];
      if (next[s] < signal.changes.size() && signal.changes[next[s]].pass == pass)
        changes += vector_change(signal.changes[next[s]++].value, signal.width, identifier(s));
    }
    return changes;
  };
  std::uint64_t time = trace.passes->first;
  out += fmt::format("#{}\n$dumpvars\n{}$end\n", time, changes_at(time));
  for (;;) {
    std::optional<std::uint64_t> pass;
    for (std::size_t s = 0; s < trace.signals.size(); ++s)
      if (next[s] < trace.signals[s].changes.size()) pass = std::min(pass.value_or(~0ull), trace.signals[s].changes[next[s]].pass);
    if (!pass) break;
    time = *pass;
    out += fmt::format("#{}\n{}", time, changes_at(time));
  }
  if (time != trace.passes->last) out += fmt::format("#{}\n", trace.passes->last);  // the end of the trace shows even without changes
  return out;
}

// GTKWave's trace flags, as its saved views write them (hexadecimal after '@').
namespace gtkw_flag {
constexpr unsigned kDecimal = 1u << 2;
constexpr unsigned kRightJustify = 1u << 5;
constexpr unsigned kSigned = 1u << 10;
constexpr unsigned kAnalogStep = 1u << 15;
constexpr unsigned kAnalogBlankStretch = 1u << 17;  // a blank row that makes the trace above taller
}  // namespace gtkw_flag

std::string gtkw_document(const SignalTrace& trace, std::string_view scope, std::string_view vcd_file) {
  constexpr int kExtraRows = 6;  // an analog trace's height, in rows below its own
  // GTKWave draws 100 * 2^(zoom + 1) pixels per time unit; the wave pane of a window
  // 1200 pixels wide is about 680 wide.
  constexpr double kWavePixels = 680;
  const auto end = static_cast<double>(std::max<std::uint64_t>(trace.passes ? trace.passes->last : 1, 1));
  std::string out = fmt::format(
      "[*] GTKWave saved view written by simboard run\n"
      "[dumpfile] \"{}\"\n"
      "[timestart] 0\n"
      "[size] 1200 700\n"
      "[signals_width] 200\n"
      "[sst_expanded] 1\n"
      "[sst_vpaned_height] 200\n"
      "*{:.6f} 0\n",  // the zoom that fits the whole trace
      vcd_file, std::log2(kWavePixels / (100 * end)) - 1);
  for (const Signal& signal : trace.signals) {
    constexpr unsigned kSignedDecimal = gtkw_flag::kSigned | gtkw_flag::kDecimal | gtkw_flag::kRightJustify;
    out += fmt::format("@{:x}\n{}.{}\n", gtkw_flag::kAnalogStep | kSignedDecimal, scope, signal.name);
    out += fmt::format("@{:x}\n", gtkw_flag::kAnalogBlankStretch | kSignedDecimal);
    for (int row = 0; row < kExtraRows; ++row) out += "-\n";
  }
  return out;
}

}  // namespace simboard
