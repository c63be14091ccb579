// Integer signals sampled at the head of every loop pass, what the VCD file and
// the plot are made from: the signals' names and widths, and the passes sampled.
#pragma once

#include <cstdint>
#include <string>

namespace simboard {

struct Signal {
  std::string name;
  std::string type;          // as C spells it: "short int"
  std::uint32_t width = 0;   // bits
};

// Every pass from first to last was sampled.
struct SampledPasses {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

}  // namespace simboard
