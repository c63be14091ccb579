// Breakpoints and watchpoints, as the debugger sets them on every core.
#pragma once

#include <cstdint>

#include "run_control.hpp"

namespace simboard {

class BreakWatchpoints {
 public:
  // Also while cores run (they pause for the change). Adding a breakpoint that
  // exists replaces its condition.
  virtual bool add_breakpoint(std::uint32_t address, BreakCondition condition) = 0;
  virtual bool remove_breakpoint(std::uint32_t address) = 0;
  virtual bool add_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind) = 0;
  virtual bool remove_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind) = 0;

 protected:
  ~BreakWatchpoints() = default;
};

}  // namespace simboard
