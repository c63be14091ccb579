// Integer signals sampled at the head of every loop pass: what the VCD file and
// the plot are made from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simboard {

struct Signal {
  std::string name;
  std::string type;                    // as C spells it: "short int"
  std::uint32_t width = 0;             // bits
  std::vector<std::int64_t> samples;   // one per entry of SignalTrace::passes
};

struct SignalTrace {
  std::vector<std::uint64_t> passes;  // passes completed when each sample was taken
  std::vector<Signal> signals;
};

}  // namespace simboard
