// The debugger layer: what each packet means for the board, against the roles of
// a DebugTarget.
// It knows nothing of sockets or framing; each handler takes the packet's
// arguments (the text after its name) and returns the reply.
#pragma once

#include <chrono>
#include <deque>
#include <future>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "agent_console.hpp"
#include "agent_expression.hpp"
#include "debug_target.hpp"
#include "arguments.hpp"
#include "reply.hpp"
#include "trace_run.hpp"

namespace simboard::gdb {

// Running: a client waits for the stop reply. Unwatched: the cores run and nobody
// waits (after a detach that keeps the connection, `monitor resume`, `--run`); a
// stop then is kept for `?` and logged, never sent.
enum class RunState { Stopped, Running, Unwatched };

// How long the server waits for running cores to stop when it must (a new client,
// a reset, a kill, a leaving client's breakpoints) before it calls the board hung.
inline constexpr auto kHaltLimit = std::chrono::seconds(5);

// What `bs` and `bc` answer from a target that keeps no history.
inline constexpr std::string_view kNoHistory =
    "the board keeps no history (served --free-running or --history 0): serve it without those to execute backwards";

class GdbStub {
 public:
  // A target with the tracing role offers tracepoints and dynamic printf, with a
  // trace buffer of that many bytes unless GDB asks for another size.
  GdbStub(DebugTarget& target, std::ostream& log, std::size_t trace_buffer_size = kDefaultTraceBufferSize);

  // Connection life. A new client finds the cores stopped (a running board is
  // interrupted for it); a leaving one takes its breakpoints and watchpoints along.
  // A board that was running when the client came and that the client never ran,
  // started over or killed runs on when it leaves, however it leaves.
  bool stop_for_client(std::chrono::milliseconds limit) { return halt(limit); }
  void client_arrived(bool board_was_running);
  void client_left();

  RunState state() const { return state_; }
  bool running() const { return state_ != RunState::Stopped; }
  bool awaiting_stop() const { return state_ == RunState::Running; }
  void start_all();           // every core continues, unwatched
  // Stops running cores and waits for it; false when they did not stop in time.
  // In non-stop mode their stops go to GDB as notifications (take_notification).
  bool halt(std::chrono::milliseconds limit);
  // Any core runs, in either mode.
  bool any_core_running() const;
  // A %Stop notification a handler's work made and that goes out after its reply.
  std::optional<std::string> take_notification() { return std::exchange(unsent_notification_, std::nullopt); }
  // 0x03 in all-stop (non-stop GDB stops threads with vCont;t). While running, the
  // request stands until the stop arrives, and is sent again on each call: a board
  // may miss one that lands as a core starts. One that comes while stopped ends the
  // next resume at once (GDB may send it just before its resume, for a Ctrl-C right
  // after `continue`), as gdbserver does; so does one that a stop of another kind
  // overtook, as a pending SIGINT would.
  void interrupt();
  bool interrupting() const { return interrupting_; }
  // All-stop: the stop the cores, or a reverse command, ended with; nullopt while
  // they run after `timeout`.
  std::optional<StopEvent> take_stop(std::chrono::milliseconds timeout);
  Reply stopped(StopEvent event);  // the cores stopped: the stop reply

  // Non-stop
  bool non_stop() const { return non_stop_; }
  // A core stopped: the %Stop notification to send now, if none is waiting for vStopped.
  std::optional<std::string> core_stopped(StopEvent event);
  // A reverse command ended: the same, nullopt also while it replays.
  std::optional<std::string> reverse_stopped();
  bool reversing() const { return reversing_.valid(); }
  // The selected thread's registers may be read (its core stopped; in all-stop all).
  bool registers_readable() const;
  Reply set_non_stop(std::string_view args);      // QNonStop
  Reply next_stop(std::string_view args);         // vStopped

  // Session
  Reply supported(std::string_view args);         // qSupported
  Reply start_no_ack(std::string_view args);      // QStartNoAckMode
  Reply must_reply_empty(std::string_view args);  // vMustReplyEmpty
  Reply read_object(std::string_view args);       // qXfer
  Reply attached(std::string_view args);          // qAttached
  Reply offsets(std::string_view args);           // qOffsets
  Reply symbol(std::string_view args);            // qSymbol
  Reply host_info(std::string_view args);         // qHostInfo
  Reply process_info(std::string_view args);      // qProcessInfo
  Reply monitor(std::string_view args);           // qRcmd
  Reply detach(std::string_view args);            // D
  Reply kill(std::string_view args);              // k

  // Extended remote: the board's image is the one program, process 1
  Reply extended_mode(std::string_view args);     // !
  Reply run(std::string_view args);               // vRun
  Reply restart(std::string_view args);           // R
  Reply kill_process(std::string_view args);      // vKill
  Reply attach(std::string_view args);            // vAttach

  // Registers and memory
  Reply read_registers(std::string_view args);   // g
  Reply write_registers(std::string_view args);  // G
  Reply read_register(std::string_view args);    // p
  Reply write_register(std::string_view args);   // P
  Reply read_memory(std::string_view args);      // m
  Reply write_memory(std::string_view args);     // M
  Reply write_binary(std::string_view args);     // X

  // Run control
  Reply stop_reason(std::string_view args);      // ?
  Reply continue_(std::string_view args);        // c
  Reply continue_signal(std::string_view args);  // C
  Reply step(std::string_view args);             // s
  Reply step_signal(std::string_view args);      // S
  Reply resume_threads(std::string_view args);   // vCont
  Reply reverse(std::string_view args);          // bs, bc
  Reply insert_point(std::string_view args);     // Z
  Reply remove_point(std::string_view args);     // z

  // Tracepoints (stub_trace.cpp)
  Reply trace_status(std::string_view args);           // qTStatus
  Reply trace_init(std::string_view args);             // QTinit
  Reply trace_define(std::string_view args);           // QTDP
  Reply trace_source(std::string_view args);           // QTDPsrc
  Reply trace_define_variable(std::string_view args);  // QTDV
  Reply trace_note(std::string_view args);             // QTNotes
  Reply trace_start(std::string_view args);            // QTStart
  Reply trace_stop(std::string_view args);             // QTStop
  Reply trace_enable(std::string_view args);           // QTEnable
  Reply trace_disable(std::string_view args);          // QTDisable
  Reply trace_disconnected(std::string_view args);     // QTDisconnected
  Reply trace_buffer_setting(std::string_view args);   // QTBuffer
  Reply trace_buffer_read(std::string_view args);      // qTBuffer
  Reply trace_read_only(std::string_view args);        // QTro
  Reply trace_frame(std::string_view args);            // QTFrame
  Reply trace_variable_value(std::string_view args);   // qTV
  Reply tracepoint_status(std::string_view args);      // qTP
  Reply first_tracepoint(std::string_view args);       // qTfP
  Reply first_trace_variable(std::string_view args);   // qTfV
  Reply more_listed(std::string_view args);            // qTsP, qTsV
  // Text printed by agent expressions on the board since the last call.
  std::string take_agent_output() { return console_.take(); }

  // Threads
  Reply select_thread(std::string_view args);     // H
  Reply thread_alive(std::string_view args);      // T
  Reply current_thread(std::string_view args);    // qC
  Reply first_threads(std::string_view args);     // qfThreadInfo
  Reply more_threads(std::string_view args);      // qsThreadInfo
  Reply thread_extra_info(std::string_view args);  // qThreadExtraInfo

  std::ostream& log() { return log_; }

  static constexpr std::uint64_t kMaxTraceBufferSize = std::uint64_t{1} << 32;

 private:
  using Watch = std::tuple<WatchKind, std::uint32_t, std::uint32_t>;  // kind, address, length

  void set_state(RunState next);
  bool halt_each_core(std::chrono::milliseconds limit);  // halt() in non-stop mode
  bool end_reverse(std::chrono::milliseconds limit);     // and a reverse command first
  Reply stays_where_it_is(int core, std::string_view why);  // non-stop bs or bc refused
  void request_stop();  // the server's own interrupt (halt), owing the client nothing
  Reply resume(std::vector<ResumeMode> modes, RunState next = RunState::Running);
  // The stop of an owed interrupt in place of a resume of `modes`, if one is owed.
  std::optional<Reply> owed_interrupt(const std::vector<ResumeMode>& modes);
  int resumed_core() const;  // the first core the last resume ran
  // The image loaded afresh, the cores at their entries, the client's points gone.
  bool start_over();
  Reply resume_legacy(ResumeMode mode, std::string_view address);
  std::optional<int> core_for(const std::optional<ThreadSelector>& selected) const;
  int general_core() const;
  Reply write_one_register(int core, int index, std::uint32_t value);
  std::optional<Reply> refused_write(const MemoryRange& range);
  bool alive(int thread) const;
  std::string stop_packet(const StopEvent& event);
  std::string core_stop_packet(const StopEvent& event);
  Reply resume_each(const std::vector<ResumeAction>& actions);
  Reply stopped_threads();
  Reply attach_non_stop();
  bool has_breakpoint(std::uint32_t address) const;
  BreakCondition condition_at(std::uint32_t address) const;
  void remove_all_points();

  // Tracing (stub_trace.cpp) and agent commands at breakpoints (stub_run.cpp)
  Reply enable_tracepoint(std::string_view args, bool enabled);
  bool trace_frame_selected() const;
  std::string trace_frame_registers() const;
  Reply trace_frame_memory(std::uint32_t address, std::uint32_t length) const;
  std::string trace_frame_info() const;
  Reply insert_agent_point(std::uint32_t address, std::vector<AgentExpression> conditions,
                           std::vector<AgentExpression> commands);
  bool remove_agent_point(std::uint32_t address);

  // Monitor commands a probe offers; nullopt for a command that is not one of them.
  std::optional<MonitorResult> probe_command(std::string_view command);
  MonitorResult monitor_reset(std::span<const std::string_view> operands);
  MonitorResult monitor_halt();
  MonitorResult monitor_resume();
  MonitorResult monitor_register(std::span<const std::string_view> operands);
  MonitorResult monitor_trace_frame();
  MonitorResult monitor_display(std::uint32_t unit, std::span<const std::string_view> operands);
  MonitorResult monitor_write(std::uint32_t unit, std::span<const std::string_view> operands);
  std::string core_positions();
  std::string help_text();

  // The target's roles; those it lacks are null, and their packets not offered.
  RegistersMemory& board_;
  AllStopControl& all_stop_;
  BreakWatchpoints* points_;
  NonStopControl* per_core_;
  ReverseExecution* reverse_;
  MonitorCommands* monitor_;
  TraceTarget* trace_target_;
  std::ostream& log_;
  RunState state_ = RunState::Stopped;
  bool interrupting_ = false;
  bool interrupt_owed_ = false;  // 0x03 came while stopped: the next resume stops at once
  bool interrupt_waited_ = false;  // 0x03 came while the client waits for a stop
  // A reverse command replays on a thread of its own, so that the session keeps
  // reading: an interrupt ends it, another client is told the board is in use.
  std::future<std::optional<StopEvent>> reversing_;
  bool resume_when_left_ = false;  // the client found the board running and has not run, started over or killed it
  std::vector<ResumeMode> resumed_;      // the modes of the last resume
  std::optional<StopEvent> last_stop_;   // for `?`

  // Per client
  bool multiprocess_ = false;  // thread ids as "p1.T" (qSupported)
  bool extended_ = false;      // `!`: kill and detach keep the connection
  bool process_ = true;        // false after kill or detach in extended mode, until run or attach
  bool non_stop_ = false;      // QNonStop:1
  std::deque<std::string> pending_stops_;  // stop replies not yet taken by vStopped
  std::deque<std::string> held_back_;      // stops of `?` told after its sequence
  std::optional<std::string> unsent_notification_;  // made by a handler, sent after its reply
  std::optional<ThreadSelector> general_thread_;   // Hg
  std::optional<ThreadSelector> continue_thread_;  // Hc
  // ('0' or '1', address) -> the conditions the board evaluates; none: it always stops.
  std::map<std::pair<char, std::uint32_t>, std::vector<AgentExpression>> breakpoints_;
  std::set<Watch> watchpoints_;

  AgentConsole console_;
  std::unique_ptr<TraceRun> trace_;
  struct TraceNotes {
    std::string user, notes, stop;
  } trace_notes_;
  std::vector<std::string> listing_;  // qTfP/qTfV replies not yet taken by qTsP/qTsV
  std::size_t listing_at_ = 0;
  // Breakpoints whose commands the board runs (dynamic printf): no stop.
  std::map<std::uint32_t, ProbeId> agent_points_;
};

}  // namespace simboard::gdb
