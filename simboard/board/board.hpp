// The simulated two-core board: RAM from address 0, the board ROM, the image loaded
// at a load address, and two cores (the primary started at load + 4, the secondary
// at load + 0x100 when released). Each core runs on a host thread of its own; any
// stop of one stops both. The board is a DebugTarget for the GDB server and has a
// direct API for the command line and the tests. What it knows about the particular
// image it runs comes in an ImageProfile.
//
// board.cpp: loading and state; board_traps.cpp: the probes the board installs;
// board_threads.cpp: host threads and all-stop; board_run.cpp: the board's own run
// API; board_debug_target.cpp: the DebugTarget methods.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "board_options.hpp"
#include "board_rom.hpp"
#include "core.hpp"
#include "debug_target.hpp"
#include "elf_image.hpp"
#include "history.hpp"
#include "image_profile.hpp"
#include "ram.hpp"
#include "turns.hpp"

namespace simboard {

inline constexpr std::uint32_t kPrimaryEntryOffset = 4;
inline constexpr std::uint32_t kSecondaryEntryOffset = 0x100;
inline constexpr std::uint32_t kSecondaryStackSize = 0xf0;
// A core's turn in deterministic mode, in its instructions: long enough that
// passing the baton between host threads costs little, short against a loop pass
// of the second core's countdown.
inline constexpr std::uint64_t kTurnLength = 20000;

// The board's RAM as the cores map it: the pages of the profile's data-only range
// (at the load address) as data only, from the first whole page to the page that
// holds its end (free RAM lies above it), the rest as RAM.
std::vector<MappedRegion> ram_regions(Ram& ram, const ImageProfile& profile, std::uint32_t load);

// What a run of the board's own API ended with.
struct RunResult {
  StopEvent stop;
  std::uint64_t passes = 0;  // loop passes completed so far
  bool halted() const { return stop.kind == StopKind::Halted; }
};

struct CallResult {
  std::uint32_t r0 = 0;
  std::uint32_t r1 = 0;
};

class Board final : public DebugTarget {
 public:
  static std::expected<std::unique_ptr<Board>, std::string> create(ElfImage image, ImageProfile profile,
                                                                   BoardOptions options = {});
  struct Token {  // lets only create() construct a board
   private:
    Token() = default;
    friend class Board;
  };
  Board(Token, ElfImage image, ImageProfile profile, BoardOptions options);
  ~Board() override;

  // Refills RAM with the pattern, loads the image afresh and puts the primary at its
  // entry; the secondary is held until released. Call counts and passes restart.
  void reload() override;
  // The routines of the board ROM stand in for watchdog hooks: these set the
  // parameter block so that the start-up calls them (before it runs).
  void configure_watchdog(bool init, bool trigger);

  RunResult run_passes(std::uint64_t passes);  // runs until `passes` more have completed
  RunResult run_to(std::uint32_t address);     // runs until the primary reaches address
  RunResult run_to(std::string_view symbol);
  // Calls a routine of the image on the primary core (stopped), arguments by the
  // procedure-call standard (beyond four on the stack), and returns r0 and r1, or
  // the stop that kept the routine from returning. Registers are restored after.
  std::expected<CallResult, StopEvent> call(std::uint32_t address, std::span<const std::uint32_t> args);
  std::expected<CallResult, StopEvent> call(std::string_view routine, std::span<const std::uint32_t> args);
  void release_secondary();

  std::uint32_t load_address() const { return options_.load_address; }
  const ElfImage& image() const { return image_; }
  // Run address of a symbol; throws std::out_of_range for an unknown name.
  std::uint32_t address_of(std::string_view symbol) const;
  Ram& ram() { return ram_; }
  const Ram& ram() const { return ram_; }
  Core& core(int index) { return workers_.at(static_cast<std::size_t>(index))->core; }
  std::uint64_t passes() const;
  // Run address of the first instruction of every loop pass; 0 when not found.
  std::uint32_t loop_head() const {
    return profile_.loop_head == 0 ? 0 : options_.load_address + profile_.loop_head;
  }
  std::uint64_t rom_calls(RomRoutine routine) const;
  // Free RAM above the image and both stacks, for a test's own data.
  std::uint32_t scratch_address() const;
  // Bytes of the primary stack written so far (the deepest byte that lost the pattern).
  std::uint32_t stack_high_water() const;
  // Called on the primary's thread at the head of every loop pass, with the number
  // of passes completed; it may read RAM.
  void set_pass_observer(std::function<void(std::uint64_t)> observer);

  // DebugTarget
  int core_count() const override;
  std::string core_name(int core) const override;
  std::uint32_t read_register(int core, int index) override;
  std::expected<void, std::string> write_register(int core, int index, std::uint32_t value) override;
  bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) override;
  bool write_memory(std::uint32_t address, std::span<const std::uint8_t> in) override;
  bool add_breakpoint(std::uint32_t address, BreakCondition condition) override;
  bool remove_breakpoint(std::uint32_t address) override;
  bool add_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind) override;
  bool remove_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind) override;
  void resume(std::span<const ResumeMode> per_core) override;
  std::optional<StopEvent> wait_for_stop(std::chrono::milliseconds timeout) override;
  void interrupt() override;
  bool core_running(int core) const override;
  std::optional<StopEvent> wait_for_core_stop(std::chrono::milliseconds timeout) override;
  void interrupt_core(int core) override;
  void set_stop_listener(std::function<void()> listener) override;
  std::uint32_t load_offset() const override { return options_.load_address; }
  MonitorResult monitor(std::string_view command) override;
  bool keeps_history() const override { return history_.has_value(); }
  std::optional<StopEvent> reverse(int core, ResumeMode mode) override;
  // What `monitor history` says: the span of instruction time kept and its size.
  std::string history_report();

 private:
  struct Worker {
    Worker(int index, std::span<const MappedRegion> regions) : core(index, regions) {}
    Core core;
    ResumeMode command = ResumeMode::Stay;  // guarded by mutex_
    bool busy = false;
    bool awaiting_release = false;  // resumed while held: runs once released
    ResumeMode resumed_as = ResumeMode::Stay;  // what its running was asked to do
    std::optional<StopEvent> result;
    std::thread thread;
  };

  // The board's probes, each installed on the cores it concerns.
  void install_halt_traps();
  void install_pass_counter();
  void install_secondary_release();
  void install_stack_guard();
  void install_rom_traps();
  bool held(int core_index) const;  // waiting for its release; with mutex_ held
  // With mutex_ held: starts a core, stops one, tells waiters that a core stopped.
  void start_locked(Worker& w, ResumeMode mode);
  void interrupt_locked(Worker& w);
  void tell_stop_locked();
  // Runs change with every core stopped; running cores stop for it and go on after.
  void with_cores_paused(const std::function<void()>& change);
  void work(Worker& worker);
  void start_secondary_locked();
  RunResult run_primary_and_wait();
  std::span<std::uint8_t> host_bytes(std::uint32_t address, std::size_t length);
  const AddressRange& primary_stack() const;

  BoardOptions options_;
  ElfImage image_;
  ImageProfile profile_;
  Ram ram_;
  std::array<std::uint8_t, kRomSize> rom_;
  std::vector<std::unique_ptr<Worker>> workers_;
  Turns turns_{kTurnLength};

  // History (board_history.cpp): checkpoints at every handoff of the baton and
  // after every debugger write while stopped; replays keep none.
  struct Hit {
    StopEvent event;
    int core;
    std::uint64_t time;
  };
  void start_history();
  bool idle() const;  // no core running
  BoardSnapshot snapshot() const;  // cores stopped or waiting for their turn
  void checkpoint();
  void after_debugger_write();
  void restore_checkpoint(std::size_t index);
  std::span<std::uint8_t> history_region();
  std::optional<StopEvent> replay_to(std::size_t from, int core, std::uint64_t time, std::vector<Hit>* hits);
  std::optional<StopEvent> reverse_step(int core);
  std::optional<StopEvent> reverse_continue();
  std::optional<History> history_;
  std::mutex history_mutex_;
  std::atomic<bool> replaying_{false};

  std::atomic<std::uint64_t> head_hits_{0};
  std::atomic<bool> main_returned_{false};
  std::optional<std::uint64_t> pass_target_;  // stop when this many passes completed
  std::array<std::atomic<std::uint64_t>, kRomRoutines.size()> rom_calls_{};
  std::function<void(std::uint64_t)> pass_observer_;
  std::map<std::uint32_t, std::array<Core::TrapId, 2>> breakpoints_;

  mutable std::mutex mutex_;
  std::condition_variable work_cv_;
  std::condition_variable stop_cv_;
  bool secondary_active_ = false;
  bool quitting_ = false;
  std::deque<StopEvent> queued_;  // real stops of a core that another core's stop hid
  std::function<void()> stop_listener_;
};

}  // namespace simboard
