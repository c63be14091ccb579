// Integer signals sampled at the head of every loop pass: what the VCD file and
// the plot are made from. A signal keeps only the passes where its value changed,
// so a trace grows with the changes, not with the passes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simboard {

struct SignalChange {
  std::uint64_t pass = 0;  // passes completed when the new value was sampled
  std::int64_t value = 0;
};

struct Signal {
  std::string name;
  std::string type;          // as C spells it: "short int"
  std::uint32_t width = 0;   // bits
  // The value at the first pass sampled, then one entry for each pass whose value
  // differs from the pass before it.
  std::vector<SignalChange> changes;
};

// Every pass from first to last was sampled.
struct SampledPasses {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

struct SignalTrace {
  std::optional<SampledPasses> passes;  // none when nothing was sampled
  std::vector<Signal> signals;
};

}  // namespace simboard
