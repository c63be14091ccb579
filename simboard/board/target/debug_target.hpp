// What a debugger may do with the board: the interface between the GDB remote
// server (protocol, no board knowledge) and the board (run control, no protocol),
// as roles. A target has registers and memory and all-stop run control; the other
// roles it may lack (nullptr), and the server then offers none of their packets.
#pragma once

#include "all_stop_control.hpp"
#include "break_watchpoints.hpp"
#include "monitor.hpp"
#include "non_stop_control.hpp"
#include "registers_memory.hpp"
#include "reverse_execution.hpp"
#include "trace_target.hpp"

namespace simboard {

class DebugTarget {
 public:
  virtual ~DebugTarget() = default;

  virtual RegistersMemory& registers_memory() = 0;
  virtual AllStopControl& all_stop() = 0;
  virtual BreakWatchpoints* points() = 0;
  virtual NonStopControl* non_stop() = 0;  // each core on its own
  virtual ReverseExecution* reverse_execution() = 0;  // a history kept
  virtual MonitorCommands* monitor_commands() = 0;
  virtual TraceTarget* tracing() = 0;  // tracepoints and agent commands on the running board
};

}  // namespace simboard
