// Non-stop mode (QNonStop:1): each core runs and stops on its own. vCont answers OK
// at once and acts only on the threads it names; each stop goes out as a %Stop
// notification, and the ones that follow before GDB has taken it wait for vStopped.
// vCont;t stops a thread; GDB asked for that stop, so it carries signal 0.
#include <algorithm>
#include <ostream>
#include <utility>

#include "registers.hpp"
#include "stop_reply.hpp"
#include "stub.hpp"

namespace simboard::gdb {

namespace {

// A stop GDB asked for or did not cause: signal 0 in place of the packet's own.
std::string quiet(std::string packet) { return packet.replace(1, 2, "00"); }

}  // namespace

Reply GdbStub::set_non_stop(std::string_view args) {
  if (args != ":0" && args != ":1") return error::kMalformed;
  // A mode change with cores running would leave the session believing them stopped.
  constexpr std::string_view kCoresRun = "E.the cores are running: stop them before changing the mode";
  if (running()) return kCoresRun;
  if (per_core_)
    for (int core = 0; core < board_.core_count(); ++core)
      if (per_core_->core_running(core)) return kCoresRun;
  if (args == ":1" && !per_core_) return error::kRefused;  // its cores run only together
  non_stop_ = args == ":1";
  pending_stops_.clear();
  held_back_.clear();
  return "OK";
}

bool GdbStub::registers_readable() const {
  if (trace_frame_selected()) return true;
  return non_stop_ ? !per_core_->core_running(general_core()) : !running();
}

Reply GdbStub::resume_each(const std::vector<ResumeAction>& actions) {
  if (reversing_.valid()) {
    // A thread executing backwards stops when its replay ends: stopped earlier, the
    // replay would leave the other core away from where it stays. Its stop is the
    // answer to a stop of it; nothing else runs meanwhile.
    const int core = resumed_core();
    const bool stops_it = std::any_of(actions.begin(), actions.end(), [core](const ResumeAction& action) {
      return action.stop && action.threads.matches(core);
    });
    return stops_it ? Reply("OK") : Reply(error::kRunning);
  }
  std::vector<ResumeMode> modes(static_cast<std::size_t>(board_.core_count()), ResumeMode::Stay);
  for (int core = 0; core < board_.core_count(); ++core) {
    for (const auto& action : actions) {
      if (!action.threads.matches(core)) continue;
      if (action.stop)
        per_core_->interrupt_core(core);
      else if (!per_core_->core_running(core))
        modes[static_cast<std::size_t>(core)] = action.mode;
      break;
    }
  }
  if (std::any_of(modes.begin(), modes.end(), [](ResumeMode mode) { return mode != ResumeMode::Stay; }))
    per_core_->resume_cores(modes);
  return "OK";
}

// GDB sends bs and bc in non-stop mode without waiting for a reply: the stop comes
// as a notification, like every other.
std::optional<std::string> GdbStub::reverse_stopped() {
  if (!non_stop_ || !reversing_.valid()) return std::nullopt;
  auto event = take_stop(std::chrono::milliseconds(0));
  if (!event) return std::nullopt;
  set_state(RunState::Stopped);
  return core_stopped(std::move(*event));
}

// GDB sends no reply to bs or bc in non-stop mode: a thread that cannot execute
// backwards is told stopped where it stands, and the reason goes to the log.
Reply GdbStub::stays_where_it_is(int core, std::string_view why) {
  log_ << "simboard: thread " << core + 1 << " does not execute backwards: " << why << '\n';
  if (auto notification = core_stopped(StopEvent{.core = core, .kind = StopKind::Interrupted,
                                                 .pc = board_.read_register(core, kPcIndex)}))
    unsent_notification_ = std::move(notification);
  return Reply::silent();
}

// A reverse command still replaying ends, and GDB is told.
bool GdbStub::end_reverse(std::chrono::milliseconds limit) {
  if (!reversing_.valid()) return true;
  if (reversing_.wait_for(limit) != std::future_status::ready) return false;
  if (auto notification = reverse_stopped()) unsent_notification_ = std::move(notification);
  return true;
}

std::string GdbStub::core_stop_packet(const StopEvent& event) {
  std::string packet = stop_packet(event);
  return event.kind == StopKind::Interrupted ? quiet(std::move(packet)) : packet;
}

std::optional<std::string> GdbStub::core_stopped(StopEvent event) {
  if (event.core < 0 || event.core >= board_.core_count()) event.core = 0;
  if (auto line = stop_console_line(event); !line.empty()) log_ << "simboard: " << line << '\n';
  pending_stops_.push_back(core_stop_packet(event));
  last_stop_ = std::move(event);
  if (pending_stops_.size() > 1) return std::nullopt;  // GDB takes it with vStopped
  return pending_stops_.front();
}

// vStopped: GDB took the first waiting stop; the next one, or OK when none is left
// (and then the stops held back at `?`, as a new notification).
Reply GdbStub::next_stop(std::string_view) {
  if (!pending_stops_.empty()) pending_stops_.pop_front();
  if (!pending_stops_.empty()) return pending_stops_.front();
  Reply reply("OK");
  if (!held_back_.empty()) {
    pending_stops_ = std::exchange(held_back_, {});
    reply.notification = pending_stops_.front();
  }
  return reply;
}

// `?` in non-stop: the stopped cores, the first as the reply. GDB 13.1 fails an
// assertion ("remote.c: wait: !async_event_handler_marked") when more than one
// stop comes in the `?` sequence at connection, so the others are held back and
// told by a notification once GDB has taken the first: GDB shows them running
// for that moment, then stopped.
Reply GdbStub::stopped_threads() {
  pending_stops_.clear();
  held_back_.clear();
  for (int core = 0; core < board_.core_count(); ++core) {
    if (per_core_->core_running(core)) continue;
    std::string packet = last_stop_ && last_stop_->core == core
                             ? core_stop_packet(*last_stop_)
                             : quiet(stop_packet(StopEvent{.core = core, .kind = StopKind::Stepped,
                                                           .pc = board_.read_register(core, kPcIndex)}));
    (pending_stops_.empty() ? pending_stops_ : held_back_).push_back(std::move(packet));
  }
  if (pending_stops_.empty()) return "OK";
  return pending_stops_.front();
}

// vAttach in non-stop: OK, then the cores' stops as notifications, first one now.
Reply GdbStub::attach_non_stop() {
  Reply reply("OK");
  if (stopped_threads().packet != "OK") reply.notification = pending_stops_.front();
  for (auto& packet : std::exchange(held_back_, {})) pending_stops_.push_back(std::move(packet));
  return reply;
}

}  // namespace simboard::gdb
