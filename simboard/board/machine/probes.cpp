/*
 * Installs the traps and the write guard that count loop passes and ROM calls, stop a run on a
 * halt or a stack overflow, release the secondary and end a called routine. The constructor
 * installs them once; they use this object while the cores run, so the cores must have quit before
 * it goes. A trap that returns a StopEvent ends the run, and one that returns nullopt lets the
 * core go on. reset() and restore() change only counts, so the traps stay in place across reloads.
 */
#include "probes.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace simboard {

namespace {
constexpr auto kSecondaryStartWait = std::chrono::seconds(1);
}  // namespace

Probes::Probes(Cores& cores, Ram& ram, const ImageProfile& profile, const BoardOptions& options)
    : cores_(cores), ram_(ram), profile_(profile), options_(options) {
  install_halt_traps();
  install_pass_counter();
  install_secondary_release();
  install_stack_guard();
  install_rom_traps();
  choose_turns();
}

std::uint32_t Probes::loop_head() const {
  // 0 stays 0, as the mark of no loop, rather than turning into the load address.
  return profile_.loop_head == 0 ? 0 : options_.load_address + profile_.loop_head;
}

std::uint64_t Probes::passes() const {
  const std::uint64_t hits = head_hits_;
  // Arriving at the head completes the pass before it, so the pass under way does not count until
  // the primary halts: 4 arrivals are 3 passes, and 4 once main_returned_ is set.
  return main_returned_ || hits == 0 ? hits : hits - 1;
}

std::uint64_t Probes::rom_calls(RomRoutine routine) const { return rom_calls_[static_cast<std::size_t>(routine)]; }

void Probes::configure_watchdog(bool init, bool trigger) {
  const std::uint32_t base = options_.load_address;
  if (!profile_.watchdog_init_word || !profile_.watchdog_trigger_word)
    throw std::out_of_range("the image has no watchdog parameter words");
  // The word holds the routine's address less the load address, or 0 for no hook: a routine at
  // 0xf0000000 with the image at 0x20000 is stored as 0xeffe0000. A reload refills RAM, so the
  // words have to be set again after it.
  ram_.write32(base + *profile_.watchdog_init_word, init ? rom_address(RomRoutine::WatchdogInit) - base : 0);
  ram_.write32(base + *profile_.watchdog_trigger_word, trigger ? rom_address(RomRoutine::WatchdogTrigger) - base : 0);
}

std::uint32_t Probes::stack_high_water() const {
  if (!profile_.primary_stack) throw std::out_of_range("the image has no primary stack");
  const AddressRange& range = *profile_.primary_stack;
  const auto stack = ram_.bytes(options_.load_address + range.begin, range.end - range.begin);
  // The stack grows down, so the lowest byte that differs from the fill pattern marks the deepest
  // use: in a region of 0x400 bytes with the first change at offset 0x300, 0x100 were used. An
  // untouched stack gives 0.
  const auto used = std::find_if(stack.begin(), stack.end(), [](std::uint8_t b) { return b != kFillPattern; });
  return static_cast<std::uint32_t>(stack.end() - used);
}

void Probes::set_pass_observer(std::function<void(std::uint64_t)> observer, bool reads_secondary) {
  pass_observer_ = std::move(observer);
  // An empty observer clears the flag too, which lets independent cores take parallel turns again.
  observer_reads_secondary_ = pass_observer_ && reads_secondary;
  choose_turns();
}

// Cores that share no variable take their turns at once, unless an observer reads
// the secondary's memory while it runs.
void Probes::choose_turns() {
  const bool parallel = profile_.independent_cores && !observer_reads_secondary_;
  cores_.turns().set_scheme(parallel ? Turns::Scheme::Parallel : Turns::Scheme::Sequential);
}

void Probes::reset() {
  restore({});
  for (auto& c : rom_calls_) c = 0;
}

void Probes::restore(const State& state) {
  head_hits_ = state.head_hits;
  main_returned_ = state.main_returned;
}

void Probes::install_halt_traps() {
  if (!profile_.halt_loop) return;
  const std::uint32_t address = options_.load_address + profile_.halt_loop->address;
  for (int i = 0; i < cores_.count(); ++i) {
    cores_.core(i).add_trap(address, [this](Core& core, std::uint32_t) -> std::optional<StopEvent> {
      // Set for the primary only, so that passes() counts its last pass as completed.
      if (core.index() == 0) main_returned_ = true;
      return StopEvent{.kind = StopKind::Halted,
                       .detail = fmt::format("core {} halted in {}", core.index(), profile_.halt_loop->name)};
    });
  }
}

void Probes::install_pass_counter() {
  if (profile_.loop_head == 0) return;
  cores_.core(0).add_trap(loop_head(), [this](Core&, std::uint32_t) -> std::optional<StopEvent> {
    // The count before this arrival is the number of passes completed, 0 at the first one. The
    // observer runs before the target is tested, so it also sees the pass that ends the run.
    const std::uint64_t completed = head_hits_++;
    if (pass_observer_) pass_observer_(completed);
    if (pass_target_ && completed >= *pass_target_) return StopEvent{.kind = StopKind::Limit};
    return std::nullopt;
  });
}

void Probes::install_secondary_release() {
  if (!profile_.secondary_release || !options_.secondary) return;
  cores_.core(0).add_trap(options_.load_address + *profile_.secondary_release,
                          [this](Core& primary, std::uint32_t pc) -> std::optional<StopEvent> {
                            const Core& secondary = cores_.core(1);
                            // Read before the release: a secondary that started at once would
                            // otherwise already be in the count, and the loop below would wait for
                            // a further run.
                            const std::uint64_t begun = secondary.runs_begun();
                            if (!cores_.release(1, options_.load_address + profile_.secondary_entry,
                                                primary.time_in_block(pc)))
                              return std::nullopt;
                            // The primary goes on once the secondary runs: a host thread slow to be
                            // scheduled would otherwise leave the second core idle for the first passes.
                            // A secondary nobody resumed does not run, and a stop asked of the
                            // primary ends the wait.
                            const auto deadline = std::chrono::steady_clock::now() + kSecondaryStartWait;
                            while (cores_.core_running(1) && secondary.runs_begun() == begun &&
                                   !primary.stop_requested() && std::chrono::steady_clock::now() < deadline)
                              std::this_thread::yield();
                            return std::nullopt;
                          });
}

// A store into the guarded range while sp has come down into it.
void Probes::install_stack_guard() {
  if (!profile_.stack_guard || !options_.stack_guard) return;
  const std::uint32_t low = options_.load_address + profile_.stack_guard->begin;
  const std::uint32_t bound = options_.load_address + profile_.stack_guard->end;
  cores_.core(0).add_write_guard(low, bound, [low, bound](Core& core, std::uint32_t address) -> std::optional<StopEvent> {
    const std::uint32_t sp = core.reg(kSpIndex);
    // An sp equal to bound is a stack exactly full, which is allowed; a store into the range while
    // sp is elsewhere is not taken for an overflow.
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
void Probes::install_rom_traps() {
  for (RomRoutine r : kRomRoutines) {
    for (int i = 0; i < cores_.count(); ++i) {
      cores_.core(i).add_trap(rom_address(r), [this, r](Core&, std::uint32_t) -> std::optional<StopEvent> {
        // Returns before the count below, so rom_calls() stays 0 for the return trap.
        if (r == RomRoutine::ReturnTrap) return StopEvent{.kind = StopKind::Limit};
        ++rom_calls_[static_cast<std::size_t>(r)];
        return std::nullopt;
      });
    }
  }
}

}  // namespace simboard
