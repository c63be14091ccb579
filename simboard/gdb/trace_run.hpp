// A trace experiment on the board: the tracepoints and trace state variables GDB
// defined, their probes on the board, the frames collected and why tracing
// stopped. Collection runs on the thread of the core that hit a tracepoint, which
// goes on right after; everything else on the server's thread. One lock guards the
// state; probes are added and removed outside it, as the cores pause for that.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent_console.hpp"
#include "trace_buffer.hpp"
#include "trace_definitions.hpp"
#include "trace_target.hpp"

namespace simboard::gdb {

inline constexpr std::size_t kDefaultTraceBufferSize = std::size_t{16} << 20;

class TraceRun {
 public:
  TraceRun(TraceTarget& target, AgentConsole& console, std::size_t buffer_size);
  ~TraceRun();
  TraceRun(const TraceRun&) = delete;
  TraceRun& operator=(const TraceRun&) = delete;

  // Definitions. A tracepoint defined while tracing runs is installed at once.
  void init();  // no tracing, no tracepoints, variables or frames
  std::expected<void, std::string> define(std::string_view text);         // QTDP
  std::expected<void, std::string> define_source(std::string_view text);  // QTDPsrc
  bool define_variable(std::string_view text);                            // QTDV
  bool set_enabled(std::uint32_t number, std::uint32_t address, bool enabled);
  // Memory that frames answer from the board's own (code and constants).
  void set_read_only(std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges);
  // Not while tracing; nullopt keeps what is set, a size of 0 the default.
  bool configure_buffer(std::optional<std::size_t> size, std::optional<bool> circular);
  void set_disconnected_tracing(bool on);
  bool disconnected_tracing() const;

  enum class Why { NotRun, Running, User, Full, Disconnected, PassCount, Error };
  std::expected<void, std::string> start();
  void stop(Why why);

  struct Status {
    Why why;
    std::uint32_t tracepoint;  // PassCount, Error
    std::string error;
    std::size_t frames, size, free;
    std::uint64_t created;
    bool circular, disconnected;
  };
  Status status() const;
  // Hits and bytes of frames of a tracepoint; nullopt for an unknown one.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> tracepoint_usage(std::uint32_t number,
                                                                          std::uint32_t address) const;
  std::vector<std::string> definitions() const;  // qTfP/qTsP replies in order
  std::vector<std::string> variables() const;    // qTfV/qTsV
  // The current value of a variable, or in the selected frame the collected one.
  std::optional<std::int64_t> variable(std::uint16_t number) const;

  // Frames
  struct FrameQuery {
    enum class Kind { Number, Pc, Tracepoint, Range, Outside } kind;
    std::int64_t number = 0;  // Number (-1: none)
    std::uint32_t low = 0, high = 0;  // Pc (low), Tracepoint (low), Range and Outside (inclusive)
  };
  // Selects the frame asked for: its number and tracepoint, or nullopt (the
  // selection stays) when there is none.
  std::optional<std::pair<std::size_t, std::uint16_t>> find(const FrameQuery& query);
  bool frame_selected() const;
  struct SelectedFrame {
    std::size_t number;
    std::uint16_t tracepoint;
    int core;
    std::uint32_t pc;
  };
  std::optional<SelectedFrame> selected() const;
  // The selected frame's registers (r0..r15, cpsr); nullopt for one not
  // collected, except the pc, which is the tracepoint's.
  std::array<std::optional<std::uint32_t>, 17> frame_registers() const;
  // Bytes of the selected frame at address (collected, or in read-only memory),
  // as many as there are from address on.
  std::size_t read_frame_memory(std::uint32_t address, std::span<std::uint8_t> out, CoreView& board) const;
  std::string frame_info_xml() const;  // qXfer:traceframe-info
  std::size_t read_buffer(std::uint64_t offset, std::span<std::uint8_t> out) const;

 private:
  class Collector;
  void hit(std::uint32_t address, ProbedCore& core);
  void step(std::uint32_t number, ProbedCore& core);
  bool collect(const Tracepoint& tracepoint, const std::vector<TraceAction>& actions, ProbedCore& core);
  void stop_locked(Why why, std::uint32_t tracepoint = 0, std::string error = {});
  void install(std::uint32_t address);  // without the lock
  void remove_probes();                 // without the lock
  bool read_only(std::uint32_t address) const;

  TraceTarget& target_;
  AgentConsole& console_;
  mutable std::mutex mutex_;
  std::map<std::uint32_t, Tracepoint> tracepoints_;  // by number
  std::optional<std::uint32_t> defining_;             // the tracepoint whose actions come next
  std::map<std::uint16_t, TraceVariable> variable_definitions_;
  std::map<std::uint16_t, std::int64_t> values_;  // during and after a run
  std::vector<std::pair<std::uint32_t, std::uint32_t>> read_only_;
  std::map<std::uint32_t, std::pair<std::uint64_t, std::uint64_t>> usage_;  // hits, bytes per tracepoint
  TraceBuffer buffer_;
  std::size_t default_size_;
  FrameBuilder builder_;
  Why why_ = Why::NotRun;
  std::uint32_t why_tracepoint_ = 0;
  std::string error_;
  bool disconnected_ = false;
  std::optional<std::size_t> selected_;

  std::mutex probes_mutex_;  // the server's thread alone adds and removes
  std::map<std::uint32_t, ProbeId> probes_;  // by address
};

const char* why_name(TraceRun::Why why);

}  // namespace simboard::gdb
