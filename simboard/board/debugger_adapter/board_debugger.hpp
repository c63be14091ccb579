// The board as a debugger sees it: every role of a DebugTarget the GDB server
// drives, implemented by delegating to the board's parts (its cores and their run
// control, its memory, its profile's monitor commands) and, on a deterministic
// board that keeps one, to a history for executing backwards (Replay); without
// one it has no reverse role. The debugger's breakpoints are this adapter's: code
// traps on every core; its probes for tracing (trace_probes.cpp) too.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "board.hpp"
#include "debug_target.hpp"
#include "replay.hpp"
#include "trace_target.hpp"

namespace simboard {

class BoardDebugger final : public DebugTarget,
                            public RegistersMemory,
                            public BreakWatchpoints,
                            public AllStopControl,
                            public NonStopControl,
                            public ReverseExecution,
                            public MonitorCommands,
                            public TraceTarget {
 public:
  // Keeps a history when the board is deterministic and its options allow one.
  explicit BoardDebugger(Board& board);
  // Takes its breakpoints along (their conditions read through it); watchpoints
  // and the board's state stay. Only while all cores are stopped.
  ~BoardDebugger() override;
  BoardDebugger(const BoardDebugger&) = delete;
  BoardDebugger& operator=(const BoardDebugger&) = delete;

  RegistersMemory& registers_memory() override { return *this; }
  AllStopControl& all_stop() override { return *this; }
  BreakWatchpoints* points() override { return this; }
  NonStopControl* non_stop() override { return this; }
  ReverseExecution* reverse_execution() override { return replay_ ? this : nullptr; }
  MonitorCommands* monitor_commands() override { return this; }
  TraceTarget* tracing() override { return this; }

  int core_count() const override;
  std::string core_name(int core) const override;
  std::uint32_t read_register(int core, int index) override;
  std::expected<void, std::string> write_register(int core, int index, std::uint32_t value) override;
  bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) override;
  bool write_memory(std::uint32_t address, std::span<const std::uint8_t> in) override;
  std::vector<MemoryRegion> memory_map() const override;
  bool add_breakpoint(std::uint32_t address, BreakCondition condition) override;
  bool remove_breakpoint(std::uint32_t address) override;
  bool add_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind) override;
  bool remove_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind) override;
  void resume(std::span<const ResumeMode> per_core) override;
  std::optional<StopEvent> wait_for_stop(std::chrono::milliseconds timeout) override;
  void interrupt() override;
  void resume_cores(std::span<const ResumeMode> per_core) override;
  bool core_running(int core) const override;
  std::optional<StopEvent> wait_for_core_stop(std::chrono::milliseconds timeout) override;
  void interrupt_core(int core) override;
  void set_stop_listener(std::function<void()> listener) override;
  std::uint32_t load_offset() const override { return board_.options().load_address; }
  void reload() override;
  MonitorResult monitor(std::string_view command) override;
  std::optional<StopEvent> reverse(int core, ResumeMode mode, bool others_stay) override;

  // An interrupt at an exact instant, as a script needs: the runs of `core` stop as
  // interrupted before the instruction that would take its instruction time past
  // `time`; nullopt: none. Only while the core is stopped.
  void interrupt_at(int core, std::optional<std::uint64_t> time);

  // TraceTarget
  ProbeId add_probe(std::uint32_t address, Probe probe) override;
  void remove_probe(ProbeId id) override;

 private:
  std::optional<std::string> misplaced_load(int core, int index, std::uint32_t value);
  void write(const std::function<void()>& change);
  std::string why_no_history() const;

  Board& board_;
  std::map<std::uint32_t, std::array<Core::TrapId, Cores::kCount>> breakpoints_;
  std::map<ProbeId, std::array<Core::TrapId, Cores::kCount>> probes_;
  ProbeId next_probe_ = 1;
  std::optional<Replay> replay_;
};

}  // namespace simboard
