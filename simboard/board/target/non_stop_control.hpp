// Each core on its own, as GDB's non-stop mode drives the board: a stop of one core
// leaves the others running.
#pragma once

#include <chrono>
#include <optional>
#include <span>

#include "run_control.hpp"

namespace simboard {

class NonStopControl {
 public:
  // Starts the cores `per_core` resumes; the others, running or stopped, stay
  // exactly as they are.
  virtual void resume_cores(std::span<const ResumeMode> per_core) = 0;
  // A core resumed while it waits for its release counts as running.
  virtual bool core_running(int core) const = 0;
  // Waits until some core stops and says why; the others go on.
  virtual std::optional<StopEvent> wait_for_core_stop(std::chrono::milliseconds timeout) = 0;
  // Asks one core to stop; wait_for_core_stop then reports Interrupted.
  virtual void interrupt_core(int core) = 0;

 protected:
  ~NonStopControl() = default;
};

}  // namespace simboard
