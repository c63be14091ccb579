#include "board_debugger.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

namespace simboard {

namespace {
constexpr std::size_t kStartupBytes = 0x100;  // the primary's start-up, up to the secondary's entry
}  // namespace

// A history needs the cores' instants to be all there is to the board's state:
// cores that share no variable, or the primary alone.
BoardDebugger::BoardDebugger(Board& board) : board_(board) {
  // A stop held back for the debugger stands while its breakpoint or watchpoint does.
  board.cores().set_owed_check([this](const StopEvent& stop) {
    if (stop.kind == StopKind::Breakpoint) return breakpoints_.contains(stop.pc);
    if (stop.kind == StopKind::Watchpoint) return board_.core(stop.core).watches(stop.address, stop.watch);
    return true;
  });
  const BoardOptions& options = board.options();
  const bool instants_suffice = board.profile().independent_cores || !options.secondary;
  if (options.deterministic && options.history_limit != 0 && instants_suffice)
    replay_.emplace(board, options.history_limit);
}

std::string BoardDebugger::why_no_history() const {
  const BoardOptions& options = board_.options();
  if (!options.deterministic)
    return "the board runs free (--free-running) and keeps no history; serve it without --free-running to "
           "execute backwards";
  if (options.history_limit == 0) return "the board keeps no history (--history 0)";
  return "this image's cores may share variables, so the board keeps no history of both";
}

BoardDebugger::~BoardDebugger() {
  Cores& cores = board_.cores();
  cores.set_owed_check({});
  for (const auto& [address, ids] : breakpoints_)
    for (int i = 0; i < cores.count(); ++i) cores.core(i).remove_trap(ids[static_cast<std::size_t>(i)]);
  for (const auto& [id, ids] : probes_)
    for (int i = 0; i < cores.count(); ++i) cores.core(i).remove_trap(ids[static_cast<std::size_t>(i)]);
}

int BoardDebugger::core_count() const { return board_.cores().count(); }

std::string BoardDebugger::core_name(int core) const {
  std::string name = board_.profile().core_names.at(static_cast<std::size_t>(core));
  if (board_.cores().held(core)) name += ", waiting for release";
  return name;
}

std::uint32_t BoardDebugger::read_register(int core, int index) { return board_.core(core).reg(index); }

// GDB's plain `load` (a probe's flow) writes the image at its link address and sets
// the pc to the link-time entry; on a board that runs the image at another address,
// where GDB's symbols are (qOffsets), that copy would run and no breakpoint would
// ever be hit. The pc write is refused with what to type instead, which GDB shows.
std::optional<std::string> BoardDebugger::misplaced_load(int core, int index, std::uint32_t value) {
  const ElfImage& image = board_.image();
  const std::uint32_t load = board_.options().load_address;
  if (core != 0 || index != kPcIndex || value != image.entry() || load == 0) return std::nullopt;
  // The start-up's first bytes at the link address tell the load (GDB leaves the
  // padding between sections as it was).
  const Segment& first = image.segments().front();
  const auto startup = std::span(first.bytes).first(std::min<std::size_t>(first.bytes.size(), kStartupBytes));
  const auto written = board_.memory(first.vaddr, startup.size());
  if (written.size() != startup.size() || !std::ranges::equal(written, startup)) return std::nullopt;
  return fmt::format("pc not moved to 0x{:x}: the image was loaded at its link address 0x{:x}, but this board runs "
                     "it at 0x{:x}, where GDB's symbols are (type 'load FILE 0x{:x}', then set the pc to 0x{:x})",
                     value, first.vaddr, load, load, load + image.entry());
}

std::expected<void, std::string> BoardDebugger::write_register(int core, int index, std::uint32_t value) {
  if (index == kCpsrIndex)
    if (auto why = cpsr_refusal(value)) return std::unexpected(fmt::format("cpsr 0x{:08x} refused: {}", value, *why));
  if (auto why = misplaced_load(core, index, value)) return std::unexpected(*why);
  write([&] { board_.core(core).set_reg(index, value); });
  return {};
}

bool BoardDebugger::read_memory(std::uint32_t address, std::span<std::uint8_t> out) {
  const auto bytes = board_.memory(address, out.size());
  if (bytes.size() != out.size()) return false;
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return true;
}

// The ROM holds the board's routines that an image may call: a write there would
// survive reloads, so only reads reach it.
std::vector<MemoryRegion> BoardDebugger::memory_map() const {
  return {{"RAM", 0, board_.ram().size(), true}, {"board ROM", kRomBase, kRomSize, false}};
}

bool BoardDebugger::write_memory(std::uint32_t address, std::span<const std::uint8_t> in) {
  if (!board_.ram().contains(address, in.size())) return false;
  const auto bytes = board_.memory(address, in.size());
  if (bytes.size() != in.size()) return false;
  write([&] {
    std::copy(in.begin(), in.end(), bytes.begin());
    // Written code takes effect at once, also in a core that is running.
    Cores& cores = board_.cores();
    for (int i = 0; i < cores.count(); ++i)
      cores.core(i).flush_code(address, address + static_cast<std::uint32_t>(in.size()));
  });
  return true;
}

// A write is an event of the history, at the instant it is made.
void BoardDebugger::write(const std::function<void()>& change) {
  if (replay_)
    replay_->debugger_write(change);
  else
    change();
}

namespace {

// A breakpoint condition's view of the core that reached the breakpoint.
class StoppingCore final : public CoreView {
 public:
  StoppingCore(BoardDebugger& board, Core& core) : board_(board), core_(core) {}
  std::uint32_t reg(int index) override { return index == kPcIndex ? core_.instruction_pc() : core_.reg(index); }
  bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) override {
    return board_.read_memory(address, out);
  }
  bool interrupted() override { return core_.stop_requested(); }

 private:
  BoardDebugger& board_;
  Core& core_;
};

}  // namespace

// Running cores pause for a change of traps or watchpoints.
bool BoardDebugger::add_breakpoint(std::uint32_t address, BreakCondition condition) {
  Cores& cores = board_.cores();
  cores.with_cores_paused([&] {
    if (const auto old = breakpoints_.find(address); old != breakpoints_.end()) {
      for (int i = 0; i < cores.count(); ++i) cores.core(i).remove_trap(old->second[static_cast<std::size_t>(i)]);
      breakpoints_.erase(old);
    }
    auto shared = std::make_shared<const BreakCondition>(std::move(condition));
    std::array<Core::TrapId, Cores::kCount> ids{};
    for (int i = 0; i < cores.count(); ++i) {
      Core& c = cores.core(i);
      ids[static_cast<std::size_t>(i)] =
          c.add_trap(address, [this, shared](Core& core, std::uint32_t) -> std::optional<StopEvent> {
            if (*shared) {
              StoppingCore view(*this, core);
              // A false condition, or one given up for a stop asked of the core (Ctrl-C
              // during a long one): the interrupt's stop then, not the breakpoint's,
              // which GDB would evaluate, find false and resume from, losing the
              // interrupt. Either way the breakpoint is passed on resume, as GDB
              // steps over one at the pc where it stopped.
              if (!(*shared)(view)) {
                if (core.stop_requested()) return StopEvent{.kind = StopKind::Interrupted};
                return std::nullopt;
              }
            }
            return StopEvent{.kind = StopKind::Breakpoint};
          });
    }
    breakpoints_.emplace(address, ids);
  });
  return true;
}

bool BoardDebugger::remove_breakpoint(std::uint32_t address) {
  bool removed = false;
  Cores& cores = board_.cores();
  cores.with_cores_paused([&] {
    const auto it = breakpoints_.find(address);
    if (it == breakpoints_.end()) return;
    for (int i = 0; i < cores.count(); ++i) cores.core(i).remove_trap(it->second[static_cast<std::size_t>(i)]);
    breakpoints_.erase(it);
    removed = true;
  });
  return removed;
}

bool BoardDebugger::add_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind) {
  bool ok = true;
  Cores& cores = board_.cores();
  cores.with_cores_paused([&] {
    for (int i = 0; i < cores.count(); ++i) ok = cores.core(i).add_watchpoint(address, length, kind) && ok;
  });
  return ok;
}

bool BoardDebugger::remove_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind) {
  bool ok = true;
  Cores& cores = board_.cores();
  cores.with_cores_paused([&] {
    for (int i = 0; i < cores.count(); ++i) ok = cores.core(i).remove_watchpoint(address, length, kind) && ok;
  });
  return ok;
}

void BoardDebugger::resume(std::span<const ResumeMode> per_core) {
  if (!replay_) return board_.cores().resume(per_core);
  board_.cores().resume(replay_->before_resume(per_core));
}

// Stops the board made itself on the way through the recorded future are not the
// debugger's.
std::optional<StopEvent> BoardDebugger::wait_for_stop(std::chrono::milliseconds timeout) {
  for (;;) {
    auto stop = board_.cores().wait_for_stop(timeout);
    if (!replay_ || !stop) return stop;
    if (replay_->follow(*stop)) continue;
    replay_->after_stop();
    return stop;
  }
}

void BoardDebugger::interrupt() { board_.cores().interrupt(); }

void BoardDebugger::resume_cores(std::span<const ResumeMode> per_core) {
  if (!replay_) return board_.cores().resume(per_core);
  board_.cores().resume(replay_->before_resume(per_core, /*others_stay=*/true));
}

bool BoardDebugger::core_running(int core) const { return board_.cores().core_running(core); }

std::optional<StopEvent> BoardDebugger::wait_for_core_stop(std::chrono::milliseconds timeout) {
  for (;;) {
    auto stop = board_.cores().wait_for_core_stop(timeout);
    if (!replay_ || !stop || !replay_->follow_alone(*stop)) return stop;
  }
}

void BoardDebugger::interrupt_core(int core) { board_.cores().interrupt_core(core); }

void BoardDebugger::set_stop_listener(std::function<void()> listener) {
  board_.cores().set_stop_listener(std::move(listener));
}

void BoardDebugger::reload() {
  board_.reload();
  if (replay_) replay_->start();
}

MonitorResult BoardDebugger::monitor(std::string_view command) {
  constexpr std::string_view kHistoryHelp = "  history                    the span and size of the board's history\n";
  if (command == "help") {
    MonitorResult image = board_.profile().monitor ? board_.profile().monitor(board_, command) : MonitorResult{};
    return {true, (image.ok ? image.text : "") + std::string(kHistoryHelp)};
  }
  if (command == "history") return {true, replay_ ? replay_->report() : why_no_history() + "\n"};
  if (!board_.profile().monitor) return {false, "this board has no monitor commands\n"};
  return board_.profile().monitor(board_, command);
}

std::optional<StopEvent> BoardDebugger::reverse(int core, ResumeMode mode, bool others_stay) {
  auto stop = replay_->reverse(core, mode, others_stay);
  board_.cores().forget_owed();  // the replay's own
  return stop;
}

void BoardDebugger::interrupt_at(int core, std::optional<std::uint64_t> time) {
  if (replay_)
    replay_->interrupt_at(core, time);
  else
    board_.core(core).set_time_limit(time, StopKind::Interrupted);
}

}  // namespace simboard
