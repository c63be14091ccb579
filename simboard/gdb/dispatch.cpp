/*
 * Maps a packet to the GdbStub handler that answers it. dispatch() splits the packet into name and
 * arguments, looks the name up in a constant table, and checks the entry's When against the stub's
 * run state before it calls the handler through a member pointer. The run state lives in the stub;
 * this code keeps none of its own. After the handler returns, a pending notification is attached
 * to its reply, while an exception is logged and becomes an error reply.
 */
#include "dispatch.hpp"

#include <array>
#include <exception>
#include <ostream>

namespace simboard::gdb {

namespace {

// Stopped: answered with an error while cores run. Resuming: with an error while a
// client waits for a stop; cores running unwatched are stopped first (GDB inserts
// its breakpoints and resumes after `monitor resume` as if the board had stopped).
// Registers: with an error while the selected thread's core runs (in all-stop,
// while any core runs). In non-stop mode only Registers is ever refused.
enum class When { Always, Stopped, Resuming, Registers };

// One row of the table. The name must be written as split_packet() cuts it: outside the q, Q and v
// families that is a single character, and a longer name would never match.
struct Command {
  std::string_view name;
  Reply (GdbStub::*handler)(std::string_view args);
  When when;
};

// clang-format off
constexpr std::array kCommands = {
  // Session
  Command{"qSupported",       &GdbStub::supported,         When::Always},
  Command{"QStartNoAckMode",  &GdbStub::start_no_ack,      When::Always},
  Command{"vMustReplyEmpty",  &GdbStub::must_reply_empty,  When::Always},
  Command{"qXfer",            &GdbStub::read_object,       When::Always},
  Command{"qAttached",        &GdbStub::attached,          When::Always},
  Command{"qOffsets",         &GdbStub::offsets,           When::Always},
  Command{"qSymbol",          &GdbStub::symbol,            When::Always},
  Command{"qHostInfo",        &GdbStub::host_info,         When::Always},
  Command{"qProcessInfo",     &GdbStub::process_info,      When::Always},
  Command{"qRcmd",            &GdbStub::monitor,           When::Always},
  // The process
  Command{"D",                &GdbStub::detach,            When::Resuming},
  Command{"k",                &GdbStub::kill,              When::Always},
  Command{"!",                &GdbStub::extended_mode,     When::Always},
  Command{"vRun",             &GdbStub::run,               When::Always},
  Command{"R",                &GdbStub::restart,           When::Always},
  Command{"vKill",            &GdbStub::kill_process,      When::Always},
  Command{"vAttach",          &GdbStub::attach,            When::Always},
  // Registers (cores stopped) and memory (any time)
  Command{"g",                &GdbStub::read_registers,    When::Registers},
  Command{"G",                &GdbStub::write_registers,   When::Registers},
  Command{"p",                &GdbStub::read_register,     When::Registers},
  Command{"P",                &GdbStub::write_register,    When::Registers},
  Command{"m",                &GdbStub::read_memory,       When::Always},
  Command{"M",                &GdbStub::write_memory,      When::Always},
  Command{"X",                &GdbStub::write_binary,      When::Always},
  // Run control
  Command{"?",                &GdbStub::stop_reason,       When::Stopped},
  Command{"c",                &GdbStub::continue_,         When::Resuming},
  Command{"C",                &GdbStub::continue_signal,   When::Resuming},
  Command{"s",                &GdbStub::step,              When::Resuming},
  Command{"b",                &GdbStub::reverse,           When::Resuming},
  Command{"S",                &GdbStub::step_signal,       When::Resuming},
  Command{"vCont",            &GdbStub::resume_threads,    When::Resuming},
  Command{"QNonStop",         &GdbStub::set_non_stop,      When::Always},
  Command{"vStopped",         &GdbStub::next_stop,         When::Always},
  Command{"Z",                &GdbStub::insert_point,      When::Resuming},
  Command{"z",                &GdbStub::remove_point,      When::Resuming},
  // Tracepoints: collected on the board while it runs
  Command{"qTStatus",         &GdbStub::trace_status,          When::Always},
  Command{"QTinit",           &GdbStub::trace_init,            When::Always},
  Command{"QTDP",             &GdbStub::trace_define,          When::Always},
  Command{"QTDPsrc",          &GdbStub::trace_source,          When::Always},
  Command{"QTDV",             &GdbStub::trace_define_variable, When::Always},
  Command{"QTNotes",          &GdbStub::trace_note,            When::Always},
  Command{"QTStart",          &GdbStub::trace_start,           When::Always},
  Command{"QTStop",           &GdbStub::trace_stop,            When::Always},
  Command{"QTEnable",         &GdbStub::trace_enable,          When::Always},
  Command{"QTDisable",        &GdbStub::trace_disable,         When::Always},
  Command{"QTDisconnected",   &GdbStub::trace_disconnected,    When::Always},
  Command{"QTBuffer",         &GdbStub::trace_buffer_setting,  When::Always},
  Command{"qTBuffer",         &GdbStub::trace_buffer_read,     When::Always},
  Command{"QTro",             &GdbStub::trace_read_only,       When::Always},
  Command{"QTFrame",          &GdbStub::trace_frame,           When::Always},
  Command{"qTV",              &GdbStub::trace_variable_value,  When::Always},
  Command{"qTP",              &GdbStub::tracepoint_status,     When::Always},
  Command{"qTfP",             &GdbStub::first_tracepoint,      When::Always},
  Command{"qTsP",             &GdbStub::more_listed,           When::Always},
  Command{"qTfV",             &GdbStub::first_trace_variable,  When::Always},
  Command{"qTsV",             &GdbStub::more_listed,           When::Always},
  // Threads. GDB takes any answer to H as done, so a selection is never refused
  // for running cores (after `monitor resume` GDB believes them stopped).
  Command{"H",                &GdbStub::select_thread,     When::Always},
  Command{"T",                &GdbStub::thread_alive,      When::Always},
  Command{"qC",               &GdbStub::current_thread,    When::Stopped},
  Command{"qfThreadInfo",     &GdbStub::first_threads,     When::Always},
  Command{"qsThreadInfo",     &GdbStub::more_threads,      When::Always},
  Command{"qThreadExtraInfo", &GdbStub::thread_extra_info, When::Always},
};
// clang-format on

bool has_long_name(char first) { return first == 'q' || first == 'Q' || first == 'v'; }

}  // namespace

// The arguments keep any leading separator: "vCont;c:1" gives "vCont" and ";c:1", "m100,4" gives
// "m" and "100,4", and "bc" gives "b" and "c". Both parts are views into the packet, so its text
// must outlive them.
std::pair<std::string_view, std::string_view> split_packet(std::string_view packet) {
  // Guards packet[0] below. The empty name matches no row, so an empty packet gets the empty
  // reply.
  if (packet.empty()) return {};
  // Without a separator find_first_of() returns npos, and min() cuts that to the packet's length,
  // so "qC" is all name and its arguments are empty.
  std::size_t end = has_long_name(packet[0]) ? std::min(packet.find_first_of(":,;?"), packet.size()) : 1;
  return {packet.substr(0, end), packet.substr(end)};
}

Reply dispatch(GdbStub& stub, std::string_view packet) {
  auto [name, args] = split_packet(packet);
  for (const auto& command : kCommands) {
    // Whole names are compared, so "QTDP" does not catch "QTDPsrc" and the order of the rows does
    // not matter.
    if (command.name != name) continue;
    // This check holds in non-stop mode too, unlike the two below.
    if (command.when == When::Registers && !stub.registers_readable()) return error::kRunning;
    if (!stub.non_stop()) {
      if (command.when == When::Stopped && stub.running()) return error::kRunning;
      // awaiting_stop() is asked first, so halt() is not called while a client waits for a stop.
      // halt() comes before the handler sees its arguments, so a request that the handler then
      // refuses has still gone through it.
      if (command.when == When::Resuming && (stub.awaiting_stop() || !stub.halt(kHaltLimit))) return error::kRunning;
    }
    try {
      Reply reply = (stub.*command.handler)(args);
      // Taken only after the handler has run, so a notification that became pending during the
      // call is attached to this reply. If the handler throws, this step is skipped.
      if (auto notification = stub.take_notification()) reply.notification = std::move(*notification);
      return reply;
    } catch (const std::exception& failure) {
      stub.log() << "simboard: packet " << name << " failed: " << failure.what() << '\n';
    } catch (...) {
      // Covers exceptions not derived from std::exception, which have no text to log.
      stub.log() << "simboard: packet " << name << " failed\n";
    }
    // Reached only after a catch, since the try block returns on success.
    return error::kInternal;
  }
  // GDB takes an empty reply to mean that the packet is not supported.
  return "";
}

}  // namespace simboard::gdb
