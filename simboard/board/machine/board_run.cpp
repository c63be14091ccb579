// The board's own run API, for the command line and the tests: runs to a pass count
// or an address, and calls of the image's routines.
#include <stdexcept>
#include <utility>

#include "board.hpp"

namespace simboard {

namespace {
constexpr auto kForever = std::chrono::hours(24 * 365);

StopEvent run_all_until_stop(Cores& cores) {
  const std::array modes = {ResumeMode::Continue, ResumeMode::Continue};
  cores.resume(modes);
  return *cores.wait_for_stop(kForever);
}
}  // namespace

RunResult Board::run_passes(std::uint64_t count) {
  if (profile_.loop_head == 0) throw std::runtime_error("this image has no recognisable main loop");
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
  Core& c = core(0);
  std::array<std::uint32_t, kRegisterCount> saved{};
  for (int i = 0; i < kRegisterCount; ++i) saved[static_cast<std::size_t>(i)] = c.reg(i);

  std::uint32_t sp = saved[kSpIndex];
  if (!ram_.contains(std::uint64_t{sp} - 0x100, 0x100)) {
    if (!profile_.primary_stack) throw std::out_of_range("the image has no primary stack");
    sp = (options_.load_address + profile_.primary_stack->end) & ~7u;
  }
  const std::size_t stacked = args.size() > 4 ? args.size() - 4 : 0;
  sp = (sp - static_cast<std::uint32_t>(4 * stacked)) & ~7u;
  for (std::size_t k = 0; k < stacked; ++k) ram_.write32(sp + static_cast<std::uint32_t>(4 * k), args[4 + k]);
  for (int i = 0; i < 4; ++i)
    c.set_reg(i, static_cast<std::size_t>(i) < args.size() ? args[static_cast<std::size_t>(i)] : 0);
  c.set_reg(kSpIndex, sp);
  c.set_reg(kLrIndex, rom_address(RomRoutine::ReturnTrap));
  c.set_reg(kPcIndex, address);

  const std::array modes = {ResumeMode::Continue, ResumeMode::Stay};
  cores_.resume(modes);
  StopEvent stop = *cores_.wait_for_stop(kForever);
  const CallResult result{c.reg(0), c.reg(1)};
  for (int i = 0; i < kRegisterCount; ++i) c.set_reg(i, saved[static_cast<std::size_t>(i)]);
  if (stop.kind != StopKind::Limit || stop.pc != rom_address(RomRoutine::ReturnTrap))
    return std::unexpected(std::move(stop));
  return result;
}

}  // namespace simboard
