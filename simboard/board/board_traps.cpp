// The probes the board installs on its cores, each from one part of the image's
// profile; a part the profile leaves out installs nothing.
#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "board.hpp"

namespace simboard {

namespace {
constexpr auto kSecondaryStartWait = std::chrono::seconds(1);
}  // namespace

void Board::install_halt_traps() {
  if (!profile_.halt_loop) return;
  const std::uint32_t address = options_.load_address + profile_.halt_loop->address;
  for (auto& w : workers_) {
    w->core.add_trap(address, [this](Core& core, std::uint32_t) -> std::optional<StopEvent> {
      if (core.index() == 0) main_returned_ = true;
      return StopEvent{.kind = StopKind::Halted,
                       .detail = fmt::format("core {} halted in {}", core.index(), profile_.halt_loop->name)};
    });
  }
}

void Board::install_pass_counter() {
  if (profile_.loop_head == 0) return;
  core(0).add_trap(loop_head(), [this](Core&, std::uint32_t) -> std::optional<StopEvent> {
    const std::uint64_t completed = head_hits_++;
    if (pass_observer_) pass_observer_(completed);
    if (pass_target_ && completed >= *pass_target_) return StopEvent{.kind = StopKind::Limit};
    return std::nullopt;
  });
}

void Board::install_secondary_release() {
  if (!profile_.secondary_release || !options_.secondary) return;
  core(0).add_trap(options_.load_address + *profile_.secondary_release,
                   [this](Core&, std::uint32_t) -> std::optional<StopEvent> {
                     std::uint64_t begun = 0;
                     {
                       std::lock_guard lock(mutex_);
                       if (secondary_active_) return std::nullopt;
                       begun = core(1).runs_begun();
                       start_secondary_locked();
                     }
                     // The primary goes on once the secondary runs: a host thread slow to be
                     // scheduled would otherwise leave the second core idle for the first passes.
                     const auto deadline = std::chrono::steady_clock::now() + kSecondaryStartWait;
                     while (core(1).runs_begun() == begun && std::chrono::steady_clock::now() < deadline)
                       std::this_thread::yield();
                     return std::nullopt;
                   });
}

// A store into the guarded range while sp has come down into it.
void Board::install_stack_guard() {
  if (!profile_.stack_guard || !options_.stack_guard) return;
  const std::uint32_t low = options_.load_address + profile_.stack_guard->begin;
  const std::uint32_t bound = options_.load_address + profile_.stack_guard->end;
  core(0).add_write_guard(low, bound, [low, bound](Core& core, std::uint32_t address) -> std::optional<StopEvent> {
    const std::uint32_t sp = core.reg(kSpIndex);
    if (sp < low || sp >= bound) return std::nullopt;
    return StopEvent{.kind = StopKind::Fault,
                     .address = address,
                     .detail = fmt::format("core 0: stack overflow: sp 0x{:08x} below the stack region at "
                                           "0x{:08x}, store to 0x{:08x} at pc 0x{:08x}",
                                           sp, bound, address, core.data_access_pc(address, true)),
                     .fault = FaultKind::StackOverflow};
  });
}

// Calls of the ROM routines are counted; the return trap ends a routine called by call().
void Board::install_rom_traps() {
  for (RomRoutine r : kRomRoutines) {
    for (auto& w : workers_) {
      w->core.add_trap(rom_address(r), [this, r](Core&, std::uint32_t) -> std::optional<StopEvent> {
        if (r == RomRoutine::ReturnTrap) return StopEvent{.kind = StopKind::Limit};
        ++rom_calls_[static_cast<std::size_t>(r)];
        return std::nullopt;
      });
    }
  }
}

}  // namespace simboard
