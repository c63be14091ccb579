// The board's own run API, for the command line and the tests: runs to a pass count
// or an address, and calls of the image's routines.
#include <stdexcept>
#include <utility>

#include "board.hpp"

namespace simboard {

namespace {
constexpr auto kForever = std::chrono::hours(24 * 365);
}  // namespace

// Continues both cores and blocks until the first stop, which halts them all; a second core not
// yet released waits for its release.
RunResult Board::run_primary_and_wait() {
  const std::array modes = {ResumeMode::Continue, ResumeMode::Continue};
  resume(modes);
  StopEvent stop = *wait_for_stop(kForever);
  return {std::move(stop), passes()};
}

RunResult Board::run_passes(std::uint64_t count) {
  if (profile_.loop_head == 0) throw std::runtime_error("this image has no recognisable main loop");
  // The loop-head trap compares this target with a running count of completed passes, so it is
  // absolute, not relative to this run.
  pass_target_ = passes() + count;
  RunResult result = run_primary_and_wait();
  // Left set, the target would also end later runs at the loop head.
  pass_target_.reset();
  return result;
}

RunResult Board::run_to(std::uint32_t address) {
  std::array<Core::TrapId, 2> ids{};
  // Either core may reach the address first, so each gets a trap, its id kept by core index for
  // the removal below.
  for (auto& w : workers_)
    ids[static_cast<std::size_t>(w->core.index())] = w->core.add_trap(
        address, [](Core&, std::uint32_t) -> std::optional<StopEvent> { return StopEvent{.kind = StopKind::Limit}; });
  RunResult result = run_primary_and_wait();
  for (auto& w : workers_) w->core.remove_trap(ids[static_cast<std::size_t>(w->core.index())]);
  return result;
}

RunResult Board::run_to(std::string_view symbol) { return run_to(address_of(symbol)); }

std::expected<CallResult, StopEvent> Board::call(std::uint32_t address, std::span<const std::uint32_t> args) {
  Core& c = core(0);
  std::array<std::uint32_t, kRegisterCount> saved{};
  for (int i = 0; i < kRegisterCount; ++i) saved[static_cast<std::size_t>(i)] = c.reg(i);

  std::uint32_t sp = saved[kSpIndex];
  // Without 0x100 bytes of RAM below sp, the routine gets the primary stack's end instead.
  if (!ram_.contains(std::uint64_t{sp} - 0x100, 0x100)) sp = (options_.load_address + primary_stack().end) & ~7u;
  const std::size_t stacked = args.size() > 4 ? args.size() - 4 : 0;
  // Arguments past the fourth go on the stack, 8-byte aligned: with six and sp 0x1004, sp becomes
  // 0xff8, holding args[4], and args[5] lies at 0xffc.
  sp = (sp - static_cast<std::uint32_t>(4 * stacked)) & ~7u;
  for (std::size_t k = 0; k < stacked; ++k) ram_.write32(sp + static_cast<std::uint32_t>(4 * k), args[4 + k]);
  for (int i = 0; i < 4; ++i)
    c.set_reg(i, static_cast<std::size_t>(i) < args.size() ? args[static_cast<std::size_t>(i)] : 0);
  c.set_reg(kSpIndex, sp);
  // Returning through lr reaches the return trap, which stops the core with Limit.
  c.set_reg(kLrIndex, rom_address(RomRoutine::ReturnTrap));
  c.set_reg(kPcIndex, address);

  const std::array modes = {ResumeMode::Continue, ResumeMode::Stay};
  resume(modes);
  StopEvent stop = *wait_for_stop(kForever);
  // Read before the restore below overwrites r0 and r1.
  const CallResult result{c.reg(0), c.reg(1)};
  for (int i = 0; i < kRegisterCount; ++i) c.set_reg(i, saved[static_cast<std::size_t>(i)]);
  // Pass targets and run_to() stop with Limit too, so only the pc proves that the routine
  // returned.
  if (stop.kind != StopKind::Limit || stop.pc != rom_address(RomRoutine::ReturnTrap))
    return std::unexpected(std::move(stop));
  return result;
}

std::expected<CallResult, StopEvent> Board::call(std::string_view routine, std::span<const std::uint32_t> args) {
  return call(address_of(routine), args);
}

}  // namespace simboard
