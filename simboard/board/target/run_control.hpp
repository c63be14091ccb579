// How the board's cores run and stop, as both the board and a debugger see them:
// register numbers, stop events, watch kinds, breakpoint conditions and resume modes.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace simboard {

inline constexpr int kRegisterCount = 17;  // r0..r12, sp, lr, pc, cpsr
inline constexpr int kSpIndex = 13;
inline constexpr int kLrIndex = 14;
inline constexpr int kPcIndex = 15;
inline constexpr int kCpsrIndex = 16;

enum class WatchKind { Write, Read, Access };

enum class StopKind {
  Interrupted,  // a debugger's interrupt (Ctrl-C)
  Breakpoint,   // a software breakpoint at pc
  Watchpoint,   // an access matched a watchpoint; address and kind say which
  Stepped,      // one instruction done
  Halted,       // the core entered the image's halt loop
  Fault,        // bad access, undefined instruction, stack overflow, alignment: detail says
  HistoryBegin, // executing backwards reached the oldest instant the board keeps
  Limit,        // a run limit the board set itself (a pass count, a called routine's
                // return); the board's own API reports it, a debugger never sees it
};

// For a Fault: which one, so that the debugger is told the matching signal.
enum class FaultKind { BadAccess, UndefinedInstruction, StackOverflow, Alignment };

struct StopEvent {
  int core = 0;  // 0 = primary, 1 = secondary
  StopKind kind = StopKind::Interrupted;
  std::uint32_t pc = 0;
  std::uint32_t address = 0;  // watchpoint or faulting address
  WatchKind watch = WatchKind::Write;
  std::string detail;  // one line for the user, for faults
  FaultKind fault = FaultKind::BadAccess;
};

// What a breakpoint condition may read of the core that reached the breakpoint.
class CoreView {
 public:
  virtual ~CoreView() = default;
  virtual std::uint32_t reg(int index) = 0;  // 0..15, kCpsrIndex
  virtual bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) = 0;
  // A debugger's interrupt came while the condition is evaluated: it may give up.
  virtual bool interrupted() { return false; }
};

// Whether reaching a breakpoint stops the cores. It runs on the board, on the
// core's own thread; an empty one always stops.
using BreakCondition = std::function<bool(CoreView&)>;

// Per core, what a resume asks of it.
enum class ResumeMode { Stay, Continue, Step };

}  // namespace simboard
