// A small stand-in for the board, for tests of the protocol layer: 64 KiB of
// memory from address 0, one or two cores with plain register files, and a run
// control that stops where a test or a breakpoint says.
#pragma once

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "debug_target.hpp"

namespace simboard::gdb::testing {

// Every role but reverse execution; non-stop can be taken away.
class FakeTarget final : public DebugTarget,
                         public RegistersMemory,
                         public BreakWatchpoints,
                         public AllStopControl,
                         public NonStopControl,
                         public MonitorCommands {
 public:
  static constexpr std::uint32_t kMemorySize = 0x10000;
  static constexpr std::uint32_t kLoadOffset = 0x1000;

  FakeTarget() : memory_(kMemorySize) {
    for (std::size_t i = 0; i < memory_.size(); ++i) memory_[i] = static_cast<std::uint8_t>(i);
    for (int core = 0; core < 2; ++core)
      for (int index = 0; index < kRegisterCount; ++index)
        registers_[core][index] = static_cast<std::uint32_t>(0x1000'0000 * (core + 1) + index);
    registers_[0][13] = 0x8000;
    registers_[1][13] = 0x9000;
    registers_[0][15] = kLoadOffset + 4;
    registers_[1][15] = kLoadOffset + 0x100;
    registers_[0][kCpsrIndex] = registers_[1][kCpsrIndex] = 0x0000'02d3;
  }

  // Test controls --------------------------------------------------------------

  // Without per-core control, as a board whose cores only run together.
  void drop_non_stop() { non_stop_offered_ = false; }
  void set_core_count(int count) {
    std::lock_guard lock(mutex_);
    cores_ = count;
  }
  // The stop the next resume ends in (instead of breakpoint or step rules).
  void queue_stop(StopEvent event) {
    std::lock_guard lock(mutex_);
    scripted_.push_back(std::move(event));
  }
  // The next resume ignores breakpoints and watchpoints and runs until interrupted.
  void hold_next_run() {
    std::lock_guard lock(mutex_);
    hold_ = true;
  }
  // The next count interrupts are lost, as one landing just as a core starts may be.
  void miss_interrupts(int count) {
    std::lock_guard lock(mutex_);
    missed_interrupts_ = count;
  }
  // Register access fails, as a board in trouble might.
  void fail_registers(bool fail) {
    std::lock_guard lock(mutex_);
    fail_registers_ = fail;
  }
  int interrupts() const {
    std::lock_guard lock(mutex_);
    return interrupts_;
  }
  std::vector<std::vector<ResumeMode>> resumes() const {
    std::lock_guard lock(mutex_);
    return resumes_;
  }
  bool running() const {
    std::lock_guard lock(mutex_);
    return running_;
  }
  std::set<std::uint32_t> breakpoints() const {
    std::lock_guard lock(mutex_);
    return breakpoints_;
  }
  // The condition the board was given for the breakpoint at address (it ignores it).
  BreakCondition condition(std::uint32_t address) const {
    std::lock_guard lock(mutex_);
    return conditions_.at(address);
  }
  std::size_t watchpoint_count() const {
    std::lock_guard lock(mutex_);
    return watchpoints_.size();
  }
  std::uint8_t byte_at(std::uint32_t address) const {
    std::lock_guard lock(mutex_);
    return memory_.at(address);
  }
  std::uint32_t reg(int core, int index) const {
    std::lock_guard lock(mutex_);
    return registers_[core][index];
  }

  // DebugTarget ------------------------------------------------------------------

  RegistersMemory& registers_memory() override { return *this; }
  AllStopControl& all_stop() override { return *this; }
  BreakWatchpoints* points() override { return this; }
  NonStopControl* non_stop() override { return non_stop_offered_ ? this : nullptr; }
  ReverseExecution* reverse_execution() override { return nullptr; }
  MonitorCommands* monitor_commands() override { return this; }
  TraceTarget* tracing() override { return nullptr; }

  int core_count() const override {
    std::lock_guard lock(mutex_);
    return cores_;
  }
  std::string core_name(int core) const override { return core == 0 ? "primary" : "secondary"; }

  std::uint32_t read_register(int core, int index) override {
    std::lock_guard lock(mutex_);
    check_stopped();
    return registers_.at(core).at(index);
  }
  // Refuses one value, kRefusedValue, as a core refuses what it cannot take.
  static constexpr std::uint32_t kRefusedValue = 0xbadc0de;
  std::expected<void, std::string> write_register(int core, int index, std::uint32_t value) override {
    std::lock_guard lock(mutex_);
    check_stopped();
    if (value == kRefusedValue) return std::unexpected("the fake core takes no 0x0badc0de");
    registers_.at(core).at(index) = value;
    return {};
  }

  bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) override {
    std::lock_guard lock(mutex_);
    if (!contains(address, out.size())) return false;
    std::copy_n(memory_.begin() + address, out.size(), out.begin());
    return true;
  }
  bool write_memory(std::uint32_t address, std::span<const std::uint8_t> in) override {
    std::lock_guard lock(mutex_);
    if (!contains(address, in.size())) return false;
    std::copy(in.begin(), in.end(), memory_.begin() + address);
    return true;
  }

  std::vector<MemoryRegion> memory_map() const override { return regions; }
  // What memory_map answers; a test may make part of the memory read-only.
  std::vector<MemoryRegion> regions = {{"RAM", 0, kMemorySize, true}};

  bool add_breakpoint(std::uint32_t address, BreakCondition condition) override {
    std::lock_guard lock(mutex_);
    if (address >= kMemorySize) return false;
    breakpoints_.insert(address);
    conditions_[address] = std::move(condition);  // again: a new condition
    return true;
  }
  bool remove_breakpoint(std::uint32_t address) override {
    std::lock_guard lock(mutex_);
    conditions_.erase(address);
    return breakpoints_.erase(address) == 1;
  }
  bool add_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind) override {
    std::lock_guard lock(mutex_);
    if (!contains(address, length)) return false;
    return watchpoints_.insert({address, length, kind}).second;
  }
  bool remove_watchpoint(std::uint32_t address, std::uint32_t length, WatchKind kind) override {
    std::lock_guard lock(mutex_);
    return watchpoints_.erase({address, length, kind}) == 1;
  }

  // A step moves pc by 4; a continue stops at the lowest breakpoint, else at a
  // watchpoint (whose first byte it changes), else runs until interrupted.
  void resume(std::span<const ResumeMode> per_core) override {
    std::lock_guard lock(mutex_);
    if (per_core.size() != static_cast<std::size_t>(cores_)) throw std::logic_error("resume: wrong core count");
    resumes_.emplace_back(per_core.begin(), per_core.end());
    running_ = true;
    pending_.reset();
    if (std::exchange(hold_, false)) {
      // runs until interrupted
    } else if (!scripted_.empty()) {
      pending_ = std::move(scripted_.front());
      scripted_.pop_front();
    } else if (auto stepping = std::find(per_core.begin(), per_core.end(), ResumeMode::Step); stepping != per_core.end()) {
      int core = static_cast<int>(stepping - per_core.begin());
      registers_[core][15] += 4;
      pending_ = StopEvent{.core = core, .kind = StopKind::Stepped, .pc = registers_[core][15]};
    } else if (!breakpoints_.empty()) {
      registers_[0][15] = *breakpoints_.begin();
      pending_ = StopEvent{.core = 0, .kind = StopKind::Breakpoint, .pc = *breakpoints_.begin()};
    } else if (!watchpoints_.empty()) {
      auto [address, length, kind] = *watchpoints_.begin();
      ++memory_[address];
      pending_ = StopEvent{.core = 0, .kind = StopKind::Watchpoint, .pc = registers_[0][15],
                           .address = address, .watch = kind};
    }
    changed_.notify_all();
    if (pending_ && listener_) listener_();
  }

  std::optional<StopEvent> wait_for_stop(std::chrono::milliseconds timeout) override {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [this] { return pending_.has_value(); })) return std::nullopt;
    running_ = false;
    return std::exchange(pending_, std::nullopt);
  }

  // Always names core 0, as a board might: the server must name a core that ran.
  void interrupt() override {
    std::lock_guard lock(mutex_);
    ++interrupts_;
    if (missed_interrupts_ > 0) {
      --missed_interrupts_;
      return;
    }
    if (running_ && !pending_) pending_ = StopEvent{.core = 0, .kind = StopKind::Interrupted, .pc = registers_[0][15]};
    changed_.notify_all();
    if (pending_ && listener_) listener_();
  }

  // Both cores run and stop together here, also when asked one at a time.
  void resume_cores(std::span<const ResumeMode> per_core) override { resume(per_core); }
  bool core_running(int) const override { return running(); }
  std::optional<StopEvent> wait_for_core_stop(std::chrono::milliseconds timeout) override {
    return wait_for_stop(timeout);
  }
  void interrupt_core(int) override { interrupt(); }
  void set_stop_listener(std::function<void()> listener) override {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
  }

  std::uint32_t load_offset() const override { return kLoadOffset; }

  // Puts both cores at their entries and counts the reloads.
  void reload() override {
    std::lock_guard lock(mutex_);
    if (running_) throw std::logic_error("reload while running");
    registers_[0][15] = kLoadOffset + 4;
    registers_[1][15] = kLoadOffset + 0x100;
    ++reloads_;
  }
  int reloads() const {
    std::lock_guard lock(mutex_);
    return reloads_;
  }
  // `monitor busy` keeps its client busy until release_busy().
  void release_busy() {
    std::lock_guard lock(mutex_);
    busy_released_ = true;
    changed_.notify_all();
  }

  MonitorResult monitor(std::string_view command) override {
    if (command == "hello") return {true, "hello from the board\n"};
    if (command == "long") return {true, std::string(1500, 'x')};
    if (command == "throw") throw std::runtime_error("monitor failed inside");
    if (command == "busy") {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return busy_released_; });
      return {true, "done\n"};
    }
    return {false, "unknown monitor command: " + std::string(command)};
  }

 private:
  bool contains(std::uint64_t address, std::uint64_t length) const {
    return address <= kMemorySize && length <= kMemorySize - address;
  }
  void check_stopped() const {
    if (running_) throw std::logic_error("registers read while running");
    if (fail_registers_) throw std::runtime_error("register file unavailable");
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::uint8_t> memory_;
  std::array<std::array<std::uint32_t, kRegisterCount>, 2> registers_{};
  int cores_ = 2;
  bool non_stop_offered_ = true;
  bool running_ = false;
  bool hold_ = false;
  bool fail_registers_ = false;
  bool busy_released_ = false;
  int missed_interrupts_ = 0;
  int interrupts_ = 0;
  int reloads_ = 0;
  std::function<void()> listener_;
  std::optional<StopEvent> pending_;
  std::deque<StopEvent> scripted_;
  std::vector<std::vector<ResumeMode>> resumes_;
  std::set<std::uint32_t> breakpoints_;
  std::map<std::uint32_t, BreakCondition> conditions_;
  std::set<std::tuple<std::uint32_t, std::uint32_t, WatchKind>> watchpoints_;
};

}  // namespace simboard::gdb::testing
