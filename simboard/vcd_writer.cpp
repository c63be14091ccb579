#include "vcd_writer.hpp"

#include <fmt/format.h>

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
  std::string out =
      "$version simboard run $end\n"
      "$comment one time unit is one loop pass; each value is sampled at the head of a pass $end\n"
      "$timescale 1 ns $end\n";
  out += fmt::format("$scope module {} $end\n", scope);
  for (std::size_t s = 0; s < trace.signals.size(); ++s)
    out += fmt::format("$var wire {} {} {} $end\n", trace.signals[s].width, identifier(s), trace.signals[s].name);
  out += "$upscope $end\n$enddefinitions $end\n";

  for (std::size_t t = 0; t < trace.passes.size(); ++t) {
    std::string changes;
    for (std::size_t s = 0; s < trace.signals.size(); ++s) {
      const Signal& signal = trace.signals[s];
      if (t == 0 || signal.samples[t] != signal.samples[t - 1])
        changes += vector_change(signal.samples[t], signal.width, identifier(s));
    }
    if (t == 0) changes = "$dumpvars\n" + changes + "$end\n";
    const bool last = t + 1 == trace.passes.size();  // the end of the trace shows even without changes
    if (!changes.empty() || last) out += fmt::format("#{}\n{}", trace.passes[t], changes);
  }
  return out;
}

}  // namespace simboard
