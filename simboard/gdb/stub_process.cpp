// The board's image as the one process (id 1) of a remote target: starting it over
// (vRun, R), killing it (vKill, k: the board is reset and the server serves on),
// detaching from it and attaching to it again. In extended mode (`!`) the
// connection outlives the process: until the next run or attach there is none (no
// threads, `?` says it exited); otherwise GDB closes the connection after either.
#include "hex.hpp"
#include "registers.hpp"
#include "stub.hpp"

namespace simboard::gdb {

namespace {

// ";PID" after vKill, vAttach and D: it must name our process.
bool names_our_process(std::string_view args) {
  if (!args.starts_with(';')) return false;
  return parse_hex_u32(args.substr(1)) == kProcessId;
}

}  // namespace

Reply GdbStub::extended_mode(std::string_view args) {
  if (!args.empty()) return error::kMalformed;
  extended_ = true;
  return "OK";
}

// vRun;PROGRAM[;ARG]...: the board runs its own image whatever program is named;
// the cores wait at their entries, as a started program waits for GDB.
Reply GdbStub::run(std::string_view args) {
  if (!args.starts_with(';')) return error::kMalformed;
  if (!start_over()) return error::kRefused;
  process_ = true;
  return stop_packet(StopEvent{.core = 0, .kind = StopKind::Stepped, .pc = board_.read_register(0, kPcIndex)});
}

Reply GdbStub::restart(std::string_view) {
  if (!start_over()) log_ << "simboard: R: the board did not stop for the restart\n";
  process_ = true;
  return Reply::silent();
}

Reply GdbStub::kill_process(std::string_view args) {
  if (!names_our_process(args)) return error::kMalformed;
  if (!start_over()) return error::kRefused;
  process_ = !extended_;
  return "OK";
}

// Without a reply: in extended mode the connection stays for the next `run`.
Reply GdbStub::kill(std::string_view) {
  if (!start_over()) log_ << "simboard: k: the board did not stop for the reset\n";
  process_ = !extended_;
  return extended_ ? Reply::silent() : Reply::close();
}

// The board goes on running without a debugger, as a program does after `detach`.
Reply GdbStub::detach(std::string_view args) {
  if (!args.empty() && !names_our_process(args)) return error::kMalformed;
  remove_all_points();
  start_all();
  process_ = !extended_;
  // GDB closes the connection itself after a detach in non-stop mode; closing it
  // first made GDB 13.1 crash.
  return extended_ || non_stop_ ? Reply("OK") : Reply::answer_and_close("OK");
}

// All-stop: the cores stop and the reply tells where, as a quiet trap, the stop an
// attach is expected to make.
Reply GdbStub::attach(std::string_view args) {
  if (!names_our_process(args)) return error::kMalformed;
  if (!halt(kHaltLimit)) return error::kRefused;
  process_ = true;
  if (non_stop_) {
    unsent_notification_.reset();  // every thread's stop is told below
    return attach_non_stop();
  }
  const int core = last_stop_ ? last_stop_->core : 0;
  return stop_packet(StopEvent{.core = core, .kind = StopKind::Stepped, .pc = board_.read_register(core, kPcIndex)});
}

}  // namespace simboard::gdb
