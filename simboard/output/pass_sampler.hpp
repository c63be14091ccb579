// Samples integer variables at the head of every loop pass (through the board's
// pass observer): each sample goes to the VCD writer, when there is one, and into
// each signal's envelope for the chart. What it keeps does not grow with the passes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "board_variables.hpp"
#include "signal_envelope.hpp"
#include "signal_trace.hpp"
#include "vcd_writer.hpp"

namespace simboard {

class PassSampler {
 public:
  // Every source has an integer type (is_integer_type).
  PassSampler(const BoardVariables& variables, std::vector<DebugVariable> sources);

  // The signals the sources make, in their order.
  std::span<const Signal> signals() const { return signals_; }
  // Where each sample goes as it is taken, besides the envelopes; null for none.
  void set_vcd(VcdWriter* vcd) { vcd_ = vcd; }

  void sample(std::uint64_t passes_completed);

  std::optional<SampledPasses> passes() const { return passes_; }
  std::span<const SignalEnvelope> envelopes() const { return envelopes_; }

 private:
  const BoardVariables& variables_;
  std::vector<DebugVariable> sources_;
  std::vector<Signal> signals_;
  std::vector<SignalEnvelope> envelopes_;
  std::vector<std::int64_t> values_;
  VcdWriter* vcd_ = nullptr;
  std::optional<SampledPasses> passes_;
};

}  // namespace simboard
