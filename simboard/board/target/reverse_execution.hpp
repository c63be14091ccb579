// Executing backwards, for a target that keeps a history.
#pragma once

#include <optional>

#include "run_control.hpp"

namespace simboard {

class ReverseExecution {
 public:
  // Only while all cores are stopped: one instruction of `core` back, or back to
  // the last breakpoint or watchpoint hit before now (of any core; with
  // `others_stay`, as in non-stop mode, of `core` alone, the others staying as
  // they are: where that cannot be, the end of history). Returns with the stop;
  // nullopt when a core runs.
  virtual std::optional<StopEvent> reverse(int core, ResumeMode mode, bool others_stay) = 0;

 protected:
  ~ReverseExecution() = default;
};

}  // namespace simboard
