#include "stub.hpp"

#include <algorithm>
#include <exception>
#include <utility>
#include <ostream>

#include "registers.hpp"
#include "stop_reply.hpp"

namespace simboard::gdb {

namespace {
constexpr std::chrono::milliseconds kStopSlice{50};
}

GdbStub::GdbStub(DebugTarget& target, std::ostream& log, std::size_t trace_buffer_size)
    : board_(target.registers_memory()),
      all_stop_(target.all_stop()),
      points_(target.points()),
      per_core_(target.non_stop()),
      reverse_(target.reverse_execution()),
      monitor_(target.monitor_commands()),
      trace_target_(target.tracing()),
      log_(log) {
  if (trace_target_) trace_ = std::make_unique<TraceRun>(*trace_target_, console_, trace_buffer_size);
}

// The only writer of the run state.
void GdbStub::set_state(RunState next) { state_ = next; }

bool GdbStub::halt(std::chrono::milliseconds limit) {
  if (non_stop_) return end_reverse(limit) && halt_each_core(limit);
  if (!running()) return true;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    request_stop();
    if (auto event = take_stop(kStopSlice)) {
      // Nobody waits to hear it now; the next `?` reports the stop.
      if (awaiting_stop()) set_state(RunState::Unwatched);
      stopped(std::move(*event));
      return true;
    }
  }
  return false;
}

std::optional<StopEvent> GdbStub::take_stop(std::chrono::milliseconds timeout) {
  if (!reversing_.valid()) return all_stop_.wait_for_stop(timeout);
  if (reversing_.wait_for(timeout) != std::future_status::ready) return std::nullopt;
  const int core = resumed_core();
  // Refused only with a core running: in non-stop mode, another thread.
  auto stop = reversing_.get();
  if (!stop) log_ << "simboard: executing backwards needs every thread stopped; thread " << core + 1
                  << " stays where it is\n";
  return stop.value_or(StopEvent{.core = core, .kind = StopKind::Interrupted, .pc = board_.read_register(core, kPcIndex)});
}

bool GdbStub::any_core_running() const {
  if (running()) return true;
  if (!per_core_) return false;
  for (int core = 0; core < board_.core_count(); ++core)
    if (per_core_->core_running(core)) return true;
  return false;
}

// Each running core is interrupted alone; GDB is told of each stop, as of any.
bool GdbStub::halt_each_core(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    bool any = false;
    for (int core = 0; core < board_.core_count(); ++core) {
      if (!per_core_->core_running(core)) continue;
      any = true;
      per_core_->interrupt_core(core);  // again each round: one may land as a core starts
    }
    while (auto event = per_core_->wait_for_core_stop(std::chrono::milliseconds(0)))
      if (auto notification = core_stopped(std::move(*event))) unsent_notification_ = std::move(notification);
    if (!any) {
      if (state_ == RunState::Unwatched) set_state(RunState::Stopped);  // left running by a detach
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (auto event = per_core_->wait_for_core_stop(kStopSlice))
      if (auto notification = core_stopped(std::move(*event))) unsent_notification_ = std::move(notification);
  }
}

void GdbStub::client_arrived(bool board_was_running) {
  general_thread_.reset();
  continue_thread_.reset();
  multiprocess_ = false;
  extended_ = false;
  process_ = true;
  resume_when_left_ = board_was_running;
  non_stop_ = false;
  interrupt_owed_ = false;
  interrupt_waited_ = false;
  pending_stops_.clear();
  held_back_.clear();
  unsent_notification_.reset();
  // The last client's breakpoints and watchpoints went with it: a stop at one of
  // them is told to this one as a plain stop where the core stands.
  if (last_stop_ && (last_stop_->kind == StopKind::Breakpoint || last_stop_->kind == StopKind::Watchpoint))
    last_stop_->kind = StopKind::Stepped;
}

void GdbStub::client_left() {
  general_thread_.reset();
  continue_thread_.reset();
  if (awaiting_stop()) set_state(RunState::Unwatched);  // nobody waits any more
  if (std::exchange(non_stop_, false)) {
    // Cores it left running run on unwatched, as all-stop knows them.
    resumed_.assign(static_cast<std::size_t>(board_.core_count()), ResumeMode::Stay);
    for (int core = 0; core < board_.core_count(); ++core)
      if (per_core_->core_running(core)) resumed_[static_cast<std::size_t>(core)] = ResumeMode::Continue;
    if (std::find(resumed_.begin(), resumed_.end(), ResumeMode::Continue) != resumed_.end())
      set_state(RunState::Unwatched);
  }
  // Tracing goes on after the client only when it asked so (QTDisconnected:1).
  if (trace_ && !trace_->disconnected_tracing() && trace_->status().why == TraceRun::Why::Running)
    trace_->stop(TraceRun::Why::Disconnected);
  if (std::exchange(resume_when_left_, false) && !running()) {
    remove_all_points();
    start_all();
    return;
  }
  if (breakpoints_.empty() && watchpoints_.empty() && agent_points_.empty()) return;
  if (!running()) {
    remove_all_points();
    return;
  }
  // The board keeps running as the client left it, without its breakpoints: stop
  // it to take them out, and let it go on unless it had stopped by itself.
  std::vector<ResumeMode> modes = resumed_;
  if (!stop_for_client(kHaltLimit)) {
    log_ << "simboard: the board did not stop; the last client's breakpoints stay\n";
    return;
  }
  remove_all_points();
  if (last_stop_ && last_stop_->kind == StopKind::Interrupted) {
    for (auto& mode : modes)
      if (mode == ResumeMode::Step) mode = ResumeMode::Continue;
    resume(std::move(modes), RunState::Unwatched);
  }
}

void GdbStub::remove_all_points() {
  if (!points_) return;
  for (const auto& [point, conditions] : breakpoints_) {
    const auto [type, address] = point;
    if (type == '1' && breakpoints_.contains({'0', address})) continue;  // one board breakpoint
    points_->remove_breakpoint(address);
  }
  for (const auto& [kind, address, length] : watchpoints_) points_->remove_watchpoint(address, length, kind);
  for (const auto& [address, probe] : agent_points_) trace_target_->remove_probe(probe);
  breakpoints_.clear();
  watchpoints_.clear();
  agent_points_.clear();
}

void GdbStub::start_all() {
  resume(std::vector<ResumeMode>(static_cast<std::size_t>(board_.core_count()), ResumeMode::Continue),
         RunState::Unwatched);
}

void GdbStub::interrupt() {
  if (non_stop_) return;  // non-stop GDB stops threads with vCont;t
  if (!running()) {
    interrupt_owed_ = true;
    return;
  }
  // Cores running unwatched (after `monitor resume`) are stopped too, but the client
  // believes them stopped: its interrupt is for the resume it is about to send.
  if (state_ == RunState::Unwatched) interrupt_owed_ = true;
  if (state_ == RunState::Running) interrupt_waited_ = true;
  request_stop();
}

void GdbStub::request_stop() {
  interrupting_ = true;
  all_stop_.interrupt();
}

int GdbStub::resumed_core() const {
  const auto ran = std::find_if(resumed_.begin(), resumed_.end(), [](ResumeMode mode) { return mode != ResumeMode::Stay; });
  return ran == resumed_.end() ? 0 : static_cast<int>(ran - resumed_.begin());
}

std::optional<Reply> GdbStub::owed_interrupt(const std::vector<ResumeMode>& modes) {
  if (!std::exchange(interrupt_owed_, false)) return std::nullopt;
  resumed_ = modes;
  const int core = resumed_core();
  set_state(RunState::Running);
  return stopped(StopEvent{.core = core, .kind = StopKind::Interrupted, .pc = board_.read_register(core, kPcIndex)});
}

Reply GdbStub::resume(std::vector<ResumeMode> modes, RunState next) {
  resume_when_left_ = false;
  if (next == RunState::Running)
    if (auto stop = owed_interrupt(modes)) return std::move(*stop);
  all_stop_.resume(modes);
  resumed_ = std::move(modes);
  set_state(next);
  return Reply::await_stop();
}

bool GdbStub::start_over() {
  if (!halt(kHaltLimit)) return false;
  // The process starts over: nothing of its stops is left to tell.
  pending_stops_.clear();
  held_back_.clear();
  unsent_notification_.reset();
  resume_when_left_ = false;
  remove_all_points();
  board_.reload();
  last_stop_.reset();
  general_thread_.reset();
  continue_thread_.reset();
  return true;
}

Reply GdbStub::stopped(StopEvent event) {
  // An interrupt must name a thread that ran, or GDB does not know what stopped.
  auto ran = [&](int core) {
    return core >= 0 && static_cast<std::size_t>(core) < resumed_.size() && resumed_[core] != ResumeMode::Stay;
  };
  if (event.kind == StopKind::Interrupted && !ran(event.core)) {
    for (int core = 0; core < static_cast<int>(resumed_.size()); ++core)
      if (ran(core)) {
        event.core = core;
        break;
      }
  }
  if (event.core < 0 || event.core >= board_.core_count()) event.core = 0;
  const bool watched = awaiting_stop();
  set_state(RunState::Stopped);
  interrupting_ = false;
  // The client's interrupt that another stop overtook (a step's, a breakpoint's)
  // ends its next resume: it still waits for it, as for a pending SIGINT, and would
  // wait forever (GDB's Ctrl-C during its step over a breakpoint, before its continue).
  if (std::exchange(interrupt_waited_, false) && event.kind != StopKind::Interrupted) interrupt_owed_ = true;
  // GDB takes the thread of a stop reply as the one Hg now selects.
  general_thread_.reset();

  Reply reply(stop_packet(event));
  if (auto line = stop_console_line(event); !line.empty()) reply.console.push_back(line + "\n");
  last_stop_ = std::move(event);
  if (watched) return reply;
  for (const auto& line : reply.console) log_ << "simboard: " << line;
  return Reply::silent();
}

bool GdbStub::has_breakpoint(std::uint32_t address) const {
  return breakpoints_.contains({'0', address}) || breakpoints_.contains({'1', address});
}

// Z0 and Z1 at one address are one board breakpoint: it stops when either has no
// condition, or when any condition is true or cannot be evaluated (GDB, told of
// the stop, evaluates the conditions itself and resumes if they are false).
BreakCondition GdbStub::condition_at(std::uint32_t address) const {
  std::vector<AgentExpression> conditions;
  for (char type : {'0', '1'}) {
    const auto it = breakpoints_.find({type, address});
    if (it == breakpoints_.end()) continue;
    if (it->second.empty()) return {};
    conditions.insert(conditions.end(), it->second.begin(), it->second.end());
  }
  return [conditions = std::move(conditions)](CoreView& core) {
    return std::any_of(conditions.begin(), conditions.end(), [&core](const AgentExpression& condition) {
      const auto value = condition.evaluate(core);
      if (!value) return !core.interrupted();  // given up for an interrupt: not a reason to stop
      return *value != 0;
    });
  };
}

std::string GdbStub::stop_packet(const StopEvent& event) {
  BreakOrigin origin = breakpoints_.contains({'1', event.pc}) && !breakpoints_.contains({'0', event.pc})
                           ? BreakOrigin::Hardware
                           : BreakOrigin::Software;
  std::vector<ExpeditedRegister> registers;
  try {
    for (std::uint32_t number : {kGdbFpNumber, kGdbSpNumber, kGdbLrNumber, kGdbPcNumber})
      registers.push_back({number, board_.read_register(event.core, *board_register(number))});
  } catch (const std::exception& failure) {
    // The stop still has to be told; GDB then asks for the registers itself.
    log_ << "simboard: registers for the stop reply: " << failure.what() << '\n';
    registers.clear();
  }
  return stop_reply(event, origin, registers, thread_id_text(event.core, multiprocess_));
}

}  // namespace simboard::gdb
