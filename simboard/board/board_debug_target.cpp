// The board as a DebugTarget: registers, memory, breakpoints and watchpoints for
// the GDB server; the monitor commands come with the image's profile.
#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "board.hpp"

namespace simboard {

int Board::core_count() const { return static_cast<int>(workers_.size()); }

// An index out of range throws from at() before the lock is taken; held() needs mutex_.
std::string Board::core_name(int core) const {
  std::string name = profile_.core_names.at(static_cast<std::size_t>(core));
  std::lock_guard lock(mutex_);
  if (held(core)) name += ", waiting for release";
  return name;
}

std::uint32_t Board::read_register(int core_index, int index) { return core(core_index).reg(index); }

std::expected<void, std::string> Board::write_register(int core_index, int index, std::uint32_t value) {
  // The check comes before the core is touched, so a refused value changes neither the register
  // nor the history.
  if (index == kCpsrIndex)
    if (auto why = cpsr_refusal(value)) return std::unexpected(fmt::format("cpsr 0x{:08x} refused: {}", value, *why));
  core(core_index).set_reg(index, value);
  after_debugger_write();
  return {};
}

bool Board::read_memory(std::uint32_t address, std::span<std::uint8_t> out) {
  const auto bytes = host_bytes(address, out.size());
  // All or nothing: a range that runs past the end of RAM or ROM copies no byte at all.
  if (bytes.size() != out.size()) return false;
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return true;
}

bool Board::write_memory(std::uint32_t address, std::span<const std::uint8_t> in) {
  const auto bytes = host_bytes(address, in.size());
  if (bytes.size() != in.size()) return false;
  // The order matters: the bytes go in before the flush, or a running core could translate the old
  // ones again, and the checkpoint comes last so that it contains the write. The copy goes through
  // host memory, so ROM can be changed here although the cores map it without write access.
  std::copy(in.begin(), in.end(), bytes.begin());
  // Written code takes effect at once, also in a core that is running.
  for (auto& w : workers_) w->core.flush_code(address, address + static_cast<std::uint32_t>(in.size()));
  after_debugger_write();
  return true;
}

namespace {

// A breakpoint condition's view of the core that reached the breakpoint.
class StoppingCore final : public CoreView {
 public:
  StoppingCore(Board& board, Core& core) : board_(board), core_(core) {}
  // A condition that asks for the pc gets the core's instruction_pc(), not the plain register
  // value.
  std::uint32_t reg(int index) override { return index == kPcIndex ? core_.instruction_pc() : core_.reg(index); }
  bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) override {
    return board_.read_memory(address, out);
  }

 private:
  Board& board_;
  Core& core_;
};

}  // namespace

// Running cores pause for a change of traps or watchpoints. A breakpoint's core is
// traced from then on (see Core).
bool Board::add_breakpoint(std::uint32_t address, BreakCondition condition) {
  with_cores_paused([&] {
    // One entry per address: setting a breakpoint again replaces its condition. Without removing
    // the old traps first, emplace would keep the old ids and the new traps could never be
    // removed.
    if (const auto old = breakpoints_.find(address); old != breakpoints_.end()) {
      for (auto& w : workers_) w->core.remove_trap(old->second[static_cast<std::size_t>(w->core.index())]);
      breakpoints_.erase(old);
    }
    // Both cores' traps share one condition, which lives until the last of them is gone.
    auto shared = std::make_shared<const BreakCondition>(std::move(condition));
    std::array<Core::TrapId, 2> ids{};
    for (auto& w : workers_) {
      w->core.trace();
      ids[static_cast<std::size_t>(w->core.index())] =
          w->core.add_trap(address, [this, shared](Core& core, std::uint32_t) -> std::optional<StopEvent> {
            // An empty condition stops every time; one that yields false returns no event, and the
            // core runs on.
            if (*shared) {
              StoppingCore view(*this, core);
              if (!(*shared)(view)) return std::nullopt;
            }
            return StopEvent{.kind = StopKind::Breakpoint};
          });
    }
    // The ids are stored by core index, the order in which removal looks them up.
    breakpoints_.emplace(address, ids);
  });
  return true;
}

bool Board::remove_breakpoint(std::uint32_t address) {
  bool removed = false;
  with_cores_paused([&] {
    const auto it = breakpoints_.find(address);
    // An address without a breakpoint leaves `removed` false, which tells the caller that nothing
    // was there.
    if (it == breakpoints_.end()) return;
    for (auto& w : workers_) w->core.remove_trap(it->second[static_cast<std::size_t>(w->core.index())]);
    breakpoints_.erase(it);
    removed = true;
  });
  return removed;
}

bool Board::add_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind) {
  bool ok = true;
  with_cores_paused([&] {
    // The call stands before `&& ok` on purpose: the other way round, a refusal by core 0 would
    // short-circuit and core 1 would never be asked. The result is true only if both accept.
    for (auto& w : workers_) ok = w->core.add_watchpoint(address, length, kind) && ok;
  });
  return ok;
}

bool Board::remove_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind) {
  bool ok = true;
  with_cores_paused([&] {
    // Same order as when adding, so a failure on one core does not leave the other's watchpoint in
    // place untried.
    for (auto& w : workers_) ok = w->core.remove_watchpoint(address, length, kind) && ok;
  });
  return ok;
}

DebugTarget::MonitorResult Board::monitor(std::string_view command) {
  // Answered before the profile is consulted, so it works for images without monitor commands of
  // their own and a profile cannot redefine it.
  if (command == "history") return {true, history_report()};
  if (!profile_.monitor) return {false, "this board has no monitor commands\n"};
  return profile_.monitor(*this, command);
}

}  // namespace simboard
