// What a debugger may do with the board: the interface between the GDB remote
// server (protocol, no board knowledge) and the board (run control, no protocol).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "run_control.hpp"

namespace simboard {

class DebugTarget {
 public:
  virtual ~DebugTarget() = default;

  // The board's cores, each a debugger thread from the start, also one that waits
  // for its release (its name says so), so that thread numbers never change.
  virtual int core_count() const = 0;
  virtual std::string core_name(int core) const = 0;

  // Only while that core is stopped. A value the core cannot take is refused with
  // the reason (one line), and the register keeps its value.
  virtual std::uint32_t read_register(int core, int index) = 0;
  virtual std::expected<void, std::string> write_register(int core, int index, std::uint32_t value) = 0;

  // Memory as the image sees it (software breakpoints hidden); false when any byte
  // is outside mapped memory. Allowed while cores run.
  virtual bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) = 0;
  virtual bool write_memory(std::uint32_t address, std::span<const std::uint8_t> in) = 0;

  // Also while cores run (they pause for the change). Adding a breakpoint that
  // exists replaces its condition.
  virtual bool add_breakpoint(std::uint32_t address, BreakCondition condition) = 0;
  virtual bool remove_breakpoint(std::uint32_t address) = 0;
  virtual bool add_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind) = 0;
  virtual bool remove_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind) = 0;

  // Starts the cores as asked and returns at once. A core that is not resumed
  // stays stopped; the first stop of any core stops all (all-stop).
  virtual void resume(std::span<const ResumeMode> per_core) = 0;
  // Waits until every core is stopped again and says why; nullopt on timeout.
  virtual std::optional<StopEvent> wait_for_stop(std::chrono::milliseconds timeout) = 0;
  // Asks running cores to stop; wait_for_stop then reports Interrupted.
  virtual void interrupt() = 0;

  // Each core on its own (non-stop). A core resumed while it waits for its release
  // counts as running.
  virtual bool core_running(int core) const = 0;
  // Waits until some core stops and says why; the others go on.
  virtual std::optional<StopEvent> wait_for_core_stop(std::chrono::milliseconds timeout) = 0;
  // Asks one core to stop; wait_for_core_stop then reports Interrupted.
  virtual void interrupt_core(int core) = 0;
  // Called, from any thread, whenever a core stops: a waiter need not poll.
  virtual void set_stop_listener(std::function<void()> listener) = 0;

  virtual std::uint32_t load_offset() const = 0;
  // Loads the image afresh and puts the cores at their entries, the second one held
  // until released; running cores are stopped first and their stops dropped.
  virtual void reload() = 0;
  // A `monitor` command; returns the text to show, or an error message.
  struct MonitorResult {
    bool ok;
    std::string text;
  };
  virtual MonitorResult monitor(std::string_view command) = 0;

  // Executing backwards (only while all cores are stopped), for a target that
  // keeps a history: one instruction of `core` back, or back to the last
  // breakpoint or watchpoint hit of any core before now. Returns at once with the
  // stop; nullopt when the target keeps no history.
  virtual bool keeps_history() const { return false; }
  virtual std::optional<StopEvent> reverse(int /*core*/, ResumeMode /*mode*/) { return std::nullopt; }
};

}  // namespace simboard
