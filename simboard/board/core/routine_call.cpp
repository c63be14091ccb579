/*
 * Borrows a stopped core for one call: its registers are saved, the call's loaded, `run` drives
 * the core, and the saved ones go back before the stop is judged.
 */
#include "routine_call.hpp"

#include <array>
#include <stdexcept>
#include <utility>

namespace simboard {

std::expected<CallResult, StopEvent> call_routine(Core& core, const RoutineCall& call,
                                                  const std::function<StopEvent()>& run) {
  if (call.arguments.size() > 4) throw std::invalid_argument("at most four arguments go in registers");
  std::array<std::uint32_t, kRegisterCount> saved{};
  for (int i = 0; i < kRegisterCount; ++i) saved[static_cast<std::size_t>(i)] = core.reg(i);
  for (int i = 0; i < 4; ++i) {
    const auto k = static_cast<std::size_t>(i);
    // With two arguments, r2 and r3 become 0 rather than keeping the core's old values.
    core.set_reg(i, k < call.arguments.size() ? call.arguments[k] : 0);
  }
  core.set_reg(kSpIndex, call.sp);
  core.set_reg(kLrIndex, call.return_address);
  core.set_reg(kPcIndex, call.address);

  StopEvent stop = run();
  // Read before the restore below overwrites r0 and r1.
  const CallResult result{core.reg(0), core.reg(1)};
  for (int i = 0; i < kRegisterCount; ++i) core.set_reg(i, saved[static_cast<std::size_t>(i)]);
  // A Limit stop at another pc fails too.
  if (stop.kind != StopKind::Limit || stop.pc != call.return_address) return std::unexpected(std::move(stop));
  return result;
}

}  // namespace simboard
