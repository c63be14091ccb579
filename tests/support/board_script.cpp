/*
 * Turns a seed into a repeatable run of debugger operations and records each one as text. One
 * random stream picks the operation and its parameters, the debugger carries it out, and the stop
 * and board state are formatted into the step. Breakpoints and the position in the stream carry
 * over from step to step, so adding, removing or reordering a draw changes everything after it for
 * the same seed. Two recorded runs are then compared as plain strings.
 */
#include "board_script.hpp"

#include <fmt/format.h>

#include <array>
#include <map>
#include <chrono>
#include <random>

#include "board_debugger.hpp"
#include "showcase_board.hpp"

namespace showcase_test {

namespace {

using simboard::Board;
using simboard::BoardDebugger;
using simboard::ResumeMode;
using simboard::StopEvent;
using simboard::StopKind;

// Host time allowed for one resume; a wait that yields no stop is recorded as "-;".
constexpr auto kWait = std::chrono::seconds(60);

std::string_view kind_name(StopKind kind) {
  switch (kind) {
    case StopKind::Interrupted: return "interrupted";
    case StopKind::Breakpoint: return "breakpoint";
    case StopKind::Watchpoint: return "watchpoint";
    case StopKind::Stepped: return "stepped";
    case StopKind::Halted: return "halted";
    case StopKind::Fault: return "fault";
    case StopKind::HistoryBegin: return "history-begin";
    case StopKind::Limit: return "limit";
  }
  return "?";
}

std::uint64_t ram_digest(const Board& b) {
  // The second argument is a length, counted from the load address: changes beyond the image's end
  // plus the secondary stack do not alter the digest.
  const auto bytes = b.ram().bytes(b.options().load_address, b.image().end() + b.profile().secondary_stack_size);
  std::uint64_t h = 0xcbf29ce484222325u;  // FNV-1a
  for (std::uint8_t byte : bytes) h = (h ^ byte) * 0x100000001b3u;
  return h;
}

// Cores are numbered from 0 here, while the operation texts name threads from 1. Writes and
// breakpoint changes pass no stop, since they run nothing.
std::string shown(Board& b, const std::optional<StopEvent>& stop) {
  const std::string text = stop ? fmt::format("{} core {} pc {:08x};", kind_name(stop->kind), stop->core, stop->pc)
                                : std::string("-;");
  return text + board_state(b);
}

class Script {
 public:
  // The later initialisers read b_, so it must stay declared before them. The static's address is
  // looked up in the debug information of image, which must therefore be the file the board was
  // opened from.
  Script(Board& board, const char* image, std::uint64_t seed)
      : b_(board),
        d_(board),
        random_(seed),
        breakpoints_{b_.address_of("func13"), b_.address_of("sieve"), b_.address_of("background") + 0x6c},
        bcnt1_(address_of(b_, "background::bcnt1", image)),
        plot1_(address_of(b_, "plot1")) {}

  // The core is drawn first, even for operations that ignore it. The second draw falls into ten
  // equal bands: 37 / 10 gives 3, a continue.
  ScriptStep next() {
    const int core = pick(2);
    switch (pick(100) / 10) {
      case 0:
      case 1: return resume(fmt::format("stepi thread {}", core + 1), core, ResumeMode::Step, ResumeMode::Stay);
      case 2: return resume(fmt::format("stepi thread {}, the other running", core + 1), core, ResumeMode::Step,
                            ResumeMode::Continue);
      case 3:
      case 4: return continue_to_interrupt(core);
      case 5:
      case 6: return backwards(fmt::format("reverse-stepi thread {}", core + 1), core, ResumeMode::Step);
      case 7: return backwards(fmt::format("reverse-continue thread {}", core + 1), core, ResumeMode::Continue);
      case 8: return write_memory();
      default: return pick(2) == 0 ? write_register(core) : toggle_breakpoint();
    }
  }

 private:
  // Both bounds are inclusive, so n must be at least 1. The standard leaves the distribution's
  // algorithm open, so a seed's script may differ between standard libraries.
  int pick(int n) { return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(random_)); }

  ScriptStep resume(std::string what, int core, ResumeMode mine, ResumeMode other) {
    std::array<ResumeMode, 2> modes{};
    modes[static_cast<std::size_t>(core)] = mine;
    modes[static_cast<std::size_t>(1 - core)] = other;
    d_.resume(modes);
    return {std::move(what), shown(b_, d_.wait_for_stop(kWait))};
  }

  // Both cores run until a breakpoint, or until the interrupt at the given time.
  ScriptStep continue_to_interrupt(int core) {
    // The added 1 keeps the interrupt ahead of the core: from time 1000 it falls between 1001 and
    // 401000.
    const std::uint64_t at = b_.core(core).instruction_time() + 1 + static_cast<std::uint64_t>(pick(400000));
    d_.interrupt_at(core, at);
    auto step = resume(fmt::format("continue, interrupt thread {} at {}", core + 1, at), core, ResumeMode::Continue,
                       ResumeMode::Continue);
    // A breakpoint may have ended the run first; an interrupt left pending could then stop a later
    // operation.
    d_.interrupt_at(core, std::nullopt);
    return step;
  }

  ScriptStep backwards(std::string what, int core, ResumeMode mode) {
    const auto stop = d_.reverse(core, mode, false);
    return {std::move(what), stop ? shown(b_, *stop) : std::string("refused")};
  }

  ScriptStep write_memory() {
    const bool background = pick(2) == 0;
    const std::uint32_t address = background ? bcnt1_ : plot1_;
    const std::uint32_t value = background ? 1 + static_cast<std::uint32_t>(pick(20000)) : static_cast<std::uint32_t>(pick(30000));
    const std::array bytes = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                              static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    const std::uint32_t size = background ? 4 : 2;
    // The bytes are big-endian, so the last two hold the low half: 4660 is 00 00 12 34, and 12 34
    // is written.
    d_.write_memory(address, std::span(bytes).last(size));
    return {fmt::format("write {} at {:08x}", value, address), shown(b_, std::nullopt)};
  }

  // The second core's r0 to r2 take any value (background keeps no address in
  // them, so it stores a wrong count at worst); the primary's registers are
  // written back unchanged, which is still a write of the history.
  ScriptStep write_register(int core) {
    // Register and value are drawn in separate statements, which fixes their order in the random
    // stream.
    const int reg = core == 1 ? pick(3) : pick(simboard::kRegisterCount);
    const std::uint32_t value = core == 1 ? static_cast<std::uint32_t>(random_()) : d_.read_register(core, reg);
    const bool ok = d_.write_register(core, reg, value).has_value();
    return {fmt::format("write register {} of thread {}: {:x}", reg, core + 1, value),
            ok ? shown(b_, std::nullopt) : std::string("refused")};
  }

  ScriptStep toggle_breakpoint() {
    const std::uint32_t address = breakpoints_[static_cast<std::size_t>(pick(static_cast<int>(breakpoints_.size())))];
    // An address not yet in the map reads as false, so its first toggle sets the breakpoint and
    // the next clears it.
    const bool set = !set_[address];
    set_[address] = set;
    if (set)
      d_.add_breakpoint(address, {});
    else
      d_.remove_breakpoint(address);
    return {fmt::format("{} breakpoint {:08x}", set ? "set" : "clear", address), shown(b_, std::nullopt)};
  }

  Board& b_;
  BoardDebugger d_;
  std::mt19937_64 random_;
  std::vector<std::uint32_t> breakpoints_;
  std::map<std::uint32_t, bool> set_;
  std::uint32_t bcnt1_;
  std::uint32_t plot1_;
};

}  // namespace

std::string board_state(Board& b) {
  std::string text;
  for (int core = 0; core < 2; ++core) {
    text += fmt::format(" core {} time {} regs", core, b.core(core).instruction_time());
    for (int r = 0; r < simboard::kRegisterCount; ++r) text += fmt::format(" {:x}", b.core(core).reg(r));
    text += ';';
  }
  return text + fmt::format(" ram {:016x}", ram_digest(b));
}

// One Script, and so one debugger, serves the whole run. A count of 0 gives no steps; a negative
// one would turn into a huge size in reserve.
std::vector<ScriptStep> run_board_script(Board& board, const char* image, std::uint64_t seed, int count) {
  Script script(board, image, seed);
  std::vector<ScriptStep> steps;
  steps.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) steps.push_back(script.next());
  return steps;
}

std::optional<std::size_t> first_difference(const std::vector<ScriptStep>& a, const std::vector<ScriptStep>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i].operation != b[i].operation || a[i].shown != b[i].shown) return i;
  // When one run is a prefix of the other, they differ where the shorter ends: lengths 3 and 5
  // give 3.
  if (a.size() != b.size()) return std::min(a.size(), b.size());
  return std::nullopt;
}

}  // namespace showcase_test
