// The board's own run API, for the command line and the tests: runs to a pass count
// or an address, and calls of the image's routines.
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "board.hpp"

namespace simboard {

namespace {
constexpr auto kForever = std::chrono::hours(24 * 365);

StopEvent run_all_until_stop(Cores& cores) {
  // The secondary is told to continue even while it is held, so that a release in the middle of
  // the run sets it going.
  const std::array modes = {ResumeMode::Continue, ResumeMode::Continue};
  cores.resume(modes);
  return *cores.wait_for_stop(kForever);
}
}  // namespace

RunResult Board::run_passes(std::uint64_t count) {
  if (profile_.loop_head == 0) throw std::runtime_error("this image has no recognisable main loop");
  // The run ends at the arrival at the loop head that completes the last pass. On a fresh board a
  // count of 3 makes the target 3: the arrivals find 0, 1, 2 and 3 passes completed, and the
  // fourth stops.
  probes_.set_pass_target(probes_.passes() + count);
  StopEvent stop = run_all_until_stop(cores_);
  probes_.set_pass_target(std::nullopt);
  return {std::move(stop), probes_.passes()};
}

RunResult Board::run_to(std::uint32_t address) {
  std::array<Core::TrapId, Cores::kCount> ids{};
  for (int i = 0; i < cores_.count(); ++i)
    ids[static_cast<std::size_t>(i)] = core(i).add_trap(
        address, [](Core&, std::uint32_t) -> std::optional<StopEvent> { return StopEvent{.kind = StopKind::Limit}; });
  StopEvent stop = run_all_until_stop(cores_);
  for (int i = 0; i < cores_.count(); ++i) core(i).remove_trap(ids[static_cast<std::size_t>(i)]);
  return {std::move(stop), probes_.passes()};
}

RunResult Board::run_to(std::string_view symbol) { return run_to(address_of(symbol)); }

std::expected<CallResult, StopEvent> Board::call(std::string_view routine, std::span<const std::uint32_t> args) {
  const std::uint32_t address = address_of(routine);
  std::uint32_t sp = core(0).reg(kSpIndex);
  // In 64 bits an sp below 0x100 wraps to a huge address outside RAM, and the call then starts
  // from the top of the primary stack.
  if (!ram_.contains(std::uint64_t{sp} - 0x100, 0x100)) {
    if (!profile_.primary_stack) throw std::out_of_range("the image has no primary stack");
    sp = (options_.load_address + profile_.primary_stack->end) & ~7u;
  }
  const std::size_t stacked = args.size() > 4 ? args.size() - 4 : 0;
  // Rounded down to 8 bytes as the procedure-call standard asks. With five arguments, sp 0x1000
  // drops by 4 to 0xffc and rounds to 0xff8, where the fifth is written.
  sp = (sp - static_cast<std::uint32_t>(4 * stacked)) & ~7u;
  for (std::size_t k = 0; k < stacked; ++k) ram_.write32(sp + static_cast<std::uint32_t>(4 * k), args[4 + k]);

  const RoutineCall routine_call{address, args.first(std::min<std::size_t>(args.size(), 4)), sp,
                                 rom_address(RomRoutine::ReturnTrap)};
  return call_routine(core(0), routine_call, [this] {
    // The secondary stays put, so the routine runs on the primary alone.
    const std::array modes = {ResumeMode::Continue, ResumeMode::Stay};
    cores_.resume(modes);
    return *cores_.wait_for_stop(kForever);
  });
}

}  // namespace simboard
