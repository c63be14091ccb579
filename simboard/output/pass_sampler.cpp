#include "pass_sampler.hpp"

#include <utility>

#include "value_format.hpp"

namespace simboard {

PassSampler::PassSampler(const BoardVariables& variables, std::vector<DebugVariable> sources)
    : variables_(variables), sources_(std::move(sources)) {
  for (const DebugVariable& v : sources_) trace_.signals.push_back({v.name, v.type->name, v.type->size * 8, {}});
}

void PassSampler::sample(std::uint64_t passes_completed) {
  trace_.passes.push_back(passes_completed);
  for (std::size_t i = 0; i < sources_.size(); ++i)
    trace_.signals[i].samples.push_back(integer_value(*sources_[i].type, variables_.bytes(sources_[i])).value_or(0));
}

}  // namespace simboard
