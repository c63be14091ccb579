// Executing backwards, for a target that keeps a history.
#pragma once

#include <optional>

#include "run_control.hpp"

namespace simboard {

class ReverseExecution {
 public:
  // Only while all cores are stopped: one instruction of `core` back, or back to
  // the last breakpoint or watchpoint hit of any core before now. Returns at once
  // with the stop; nullopt when a core runs.
  virtual std::optional<StopEvent> reverse(int core, ResumeMode mode) = 0;

 protected:
  ~ReverseExecution() = default;
};

}  // namespace simboard
