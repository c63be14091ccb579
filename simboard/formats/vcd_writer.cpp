#include "vcd_writer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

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

VcdWriter::VcdWriter(std::span<const Signal> signals, std::string_view scope, Sink sink)
    : signals_(signals.begin(), signals.end()), sink_(std::move(sink)) {
  for (std::size_t s = 0; s < signals_.size(); ++s) codes_.push_back(identifier(s));
  // VCD has no unit "pass": the timescale's second stands for one. Signals are
  // `integer`, which viewers show as signed decimals (a `wire` shows as bits).
  std::string out =
      "$version simboard run $end\n"
      "$comment one time unit (1 s) is one loop pass: the value at time n is the one sampled at the head "
      "of the pass after n passes $end\n"
      "$timescale 1 s $end\n";
  out += fmt::format("$scope module {} $end\n", scope);
  for (std::size_t s = 0; s < signals_.size(); ++s)
    out += fmt::format("$var integer {} {} {} $end\n", signals_[s].width, codes_[s], signals_[s].name);
  out += "$upscope $end\n$enddefinitions $end\n";
  sink_(out);
}

// The first pass dumps every value; after it, a pass is stamped only when a value changed.
void VcdWriter::sample(std::uint64_t pass, std::span<const std::int64_t> values) {
  const bool first = !last_pass_;
  last_pass_ = pass;
  text_.clear();
  for (std::size_t s = 0; s < signals_.size(); ++s)
    if (first || values[s] != last_values_[s]) text_ += vector_change(values[s], signals_[s].width, codes_[s]);
  last_values_.assign(values.begin(), values.end());
  if (first) {
    sink_(fmt::format("#{}\n$dumpvars\n{}$end\n", pass, text_));
  } else if (!text_.empty()) {
    sink_(fmt::format("#{}\n{}", pass, text_));
  } else {
    return;
  }
  stamped_ = pass;
}

void VcdWriter::finish() {
  if (last_pass_ && stamped_ != last_pass_) sink_(fmt::format("#{}\n", *last_pass_));
  stamped_ = last_pass_;
}

// GTKWave's trace flags, as its saved views write them (hexadecimal after '@').
namespace gtkw_flag {
constexpr unsigned kDecimal = 1u << 2;
constexpr unsigned kRightJustify = 1u << 5;
constexpr unsigned kSigned = 1u << 10;
constexpr unsigned kAnalogStep = 1u << 15;
constexpr unsigned kAnalogBlankStretch = 1u << 17;  // a blank row that makes the trace above taller
}  // namespace gtkw_flag

std::string gtkw_document(std::span<const Signal> signals, std::uint64_t last_pass, std::string_view scope,
                          std::string_view vcd_file) {
  constexpr int kExtraRows = 6;  // an analog trace's height, in rows below its own
  // GTKWave draws 100 * 2^(zoom + 1) pixels per time unit; the wave pane of a window
  // 1200 pixels wide is about 680 wide.
  constexpr double kWavePixels = 680;
  const auto end = static_cast<double>(std::max<std::uint64_t>(last_pass, 1));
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
  for (const Signal& signal : signals) {
    constexpr unsigned kSignedDecimal = gtkw_flag::kSigned | gtkw_flag::kDecimal | gtkw_flag::kRightJustify;
    out += fmt::format("@{:x}\n{}.{}\n", gtkw_flag::kAnalogStep | kSignedDecimal, scope, signal.name);
    out += fmt::format("@{:x}\n", gtkw_flag::kAnalogBlankStretch | kSignedDecimal);
    for (int row = 0; row < kExtraRows; ++row) out += "-\n";
  }
  return out;
}

}  // namespace simboard
