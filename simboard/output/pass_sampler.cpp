/*
 * Reads every source's current value at each sample, adds it to that source's envelope and passes
 * the whole row to the VCD writer if one is set.
 */
#include "pass_sampler.hpp"

#include <utility>

#include "value_format.hpp"

namespace simboard {

PassSampler::PassSampler(const BoardVariables& variables, std::vector<DebugVariable> sources)
    : variables_(variables), sources_(std::move(sources)), envelopes_(sources_.size()), values_(sources_.size()) {
  for (const DebugVariable& v : sources_) signals_.push_back({v.name, v.type->name, v.type->size * 8});
}

void PassSampler::sample(std::uint64_t passes_completed) {
  // The first sample sets both ends; later ones move only last.
  passes_ = SampledPasses{passes_ ? passes_->first : passes_completed, passes_completed};
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    values_[i] = integer_value(*sources_[i].type, variables_.bytes(sources_[i])).value_or(0);
    envelopes_[i].add(passes_completed, values_[i]);
  }
  if (vcd_) vcd_->sample(passes_completed, values_);
}

}  // namespace simboard
