// Samples integer variables at the head of every loop pass (through the board's
// pass observer) into a signal trace. Called once for each pass, in order; what
// it keeps grows only with the sampled values' changes.
#pragma once

#include <cstdint>
#include <vector>

#include "board_variables.hpp"
#include "signal_trace.hpp"

namespace simboard {

class PassSampler {
 public:
  // Every source has an integer type (is_integer_type).
  PassSampler(const BoardVariables& variables, std::vector<DebugVariable> sources);

  void sample(std::uint64_t passes_completed);
  const SignalTrace& trace() const { return trace_; }

 private:
  const BoardVariables& variables_;
  std::vector<DebugVariable> sources_;
  SignalTrace trace_;
};

}  // namespace simboard
