#include "pass_sampler.hpp"

#include <utility>

#include "value_format.hpp"

namespace simboard {

PassSampler::PassSampler(const BoardVariables& variables, std::vector<DebugVariable> sources)
    : variables_(variables), sources_(std::move(sources)) {
  for (const DebugVariable& v : sources_) trace_.signals.push_back({v.name, v.type->name, v.type->size * 8, {}});
}

void PassSampler::sample(std::uint64_t passes_completed) {
  trace_.passes = SampledPasses{trace_.passes ? trace_.passes->first : passes_completed, passes_completed};
  for (std::size_t i = 0; i < sources_.size(); ++i) {
    const std::int64_t value = integer_value(*sources_[i].type, variables_.bytes(sources_[i])).value_or(0);
    auto& changes = trace_.signals[i].changes;
    if (changes.empty() || changes.back().value != value) changes.push_back({passes_completed, value});
  }
}

}  // namespace simboard
