// A call of a routine on one core by the procedure-call standard: the first four
// arguments in r0-r3 (the caller pushes any others below sp first), lr at a return
// address where a trap of the caller's stops the core with a Limit stop, and the
// result in r0 and r1. The core's registers are as before afterwards.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>

#include "core.hpp"

namespace simboard {

struct CallResult {
  std::uint32_t r0 = 0;
  std::uint32_t r1 = 0;
};

struct RoutineCall {
  std::uint32_t address = 0;
  std::span<const std::uint32_t> arguments;  // those in registers: at most four
  std::uint32_t sp = 0;
  std::uint32_t return_address = 0;
};

// `run` runs the stopped core until it stops again (on this thread, or on the
// board's) and says why; a stop other than the return is the routine's failure.
std::expected<CallResult, StopEvent> call_routine(Core& core, const RoutineCall& call,
                                                  const std::function<StopEvent()>& run);

}  // namespace simboard
