// All-stop run control: the cores start together, and the first stop of any core
// stops them all.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <span>

#include "run_control.hpp"

namespace simboard {

class AllStopControl {
 public:
  // Starts the cores as asked and returns at once. A core that is not resumed
  // stays stopped.
  virtual void resume(std::span<const ResumeMode> per_core) = 0;
  // Waits until every core is stopped again and says why; nullopt on timeout.
  virtual std::optional<StopEvent> wait_for_stop(std::chrono::milliseconds timeout) = 0;
  // Asks running cores to stop; wait_for_stop then reports Interrupted.
  virtual void interrupt() = 0;
  // Called, from any thread, whenever a core stops: a waiter need not poll.
  virtual void set_stop_listener(std::function<void()> listener) = 0;

 protected:
  ~AllStopControl() = default;
};

}  // namespace simboard
