/*
 * Turns a StopEvent into what GDB is told: a signal number, an optional line for the user's
 * console, and the T stop-reply packet. stop_reply takes its signal from stop_signal and adds
 * registers, the stop reason and the thread; stop_console_line is separate and does not affect the
 * packet.
 */
#include "stop_reply.hpp"

#include "arguments.hpp"
#include "hex.hpp"
#include "registers.hpp"

namespace simboard::gdb {

namespace {

// Pads to the two hex digits used for signals and register numbers: 5 becomes 05, and cpsr's 25
// becomes 19.
std::string two_digits(std::uint32_t value) {
  std::string text = hex_number(value);
  return text.size() < 2 ? "0" + text : text;
}

std::string_view watch_field(WatchKind kind) {
  switch (kind) {
    case WatchKind::Write: return "watch";
    case WatchKind::Read: return "rwatch";
    case WatchKind::Access: return "awatch";
  }
  // Reached only by a value outside the enumerators, as are the returns after the other switches
  // here.
  return "watch";
}

std::string_view fault_words(FaultKind kind) {
  switch (kind) {
    case FaultKind::BadAccess: return "bad access";
    case FaultKind::UndefinedInstruction: return "undefined instruction";
    case FaultKind::StackOverflow: return "stack overflow";
    case FaultKind::Alignment: return "alignment fault";
  }
  return "fault";
}

}  // namespace

std::string address_text(std::uint32_t value) { return "0x" + encode_hex_u32(value); }

// Only interrupts and faults get signals of their own; all other stops are traps, and the reply's
// later fields tell some of them apart.
int stop_signal(const StopEvent& event) {
  switch (event.kind) {
    case StopKind::Interrupted: return signal::kInterrupt;
    case StopKind::Fault:
      switch (event.fault) {
        case FaultKind::UndefinedInstruction: return signal::kIllegal;
        case FaultKind::Alignment: return signal::kBus;
        case FaultKind::BadAccess:
        case FaultKind::StackOverflow: return signal::kSegfault;
      }
      return signal::kSegfault;
    case StopKind::Breakpoint:
    case StopKind::Watchpoint:
    case StopKind::Stepped:
    case StopKind::Halted:
    case StopKind::HistoryBegin:
    case StopKind::Limit: return signal::kTrap;
  }
  return signal::kTrap;
}

std::string stop_console_line(const StopEvent& event) {
  std::string core = "core " + std::to_string(event.core);
  switch (event.kind) {
    case StopKind::Halted:
      // The event's own text, when there is one, replaces the line composed here.
      if (!event.detail.empty()) return event.detail;
      return core + " halted in _exit.crt0 at pc " + address_text(event.pc);
    case StopKind::Fault:
      if (!event.detail.empty()) return event.detail;
      return core + ": " + std::string(fault_words(event.fault)) + " at pc " + address_text(event.pc) +
             ", address " + address_text(event.address);
    case StopKind::HistoryBegin: return event.detail;  // why, when it ended short of its instant
    // Empty text means there is nothing to show for this stop.
    default: return {};
  }
}

std::string stop_reply(const StopEvent& event, BreakOrigin origin, std::span<const ExpeditedRegister> registers,
                       std::string_view thread) {
  std::string reply = "T" + two_digits(static_cast<std::uint32_t>(stop_signal(event)));
  // The register's number is GDB's, not the board's index, and its value is in target byte order.
  for (const auto& reg : registers) reply += two_digits(reg.gdb_number) + ":" + encode_register(reg.value) + ";";
  // Any origin other than Hardware is reported as a software breakpoint.
  if (event.kind == StopKind::Breakpoint) reply += origin == BreakOrigin::Hardware ? "hwbreak:;" : "swbreak:;";
  // The field name tells the kind of access and its value is the data address: a write watchpoint
  // hit at 0x2000 adds watch:2000; to the reply.
  if (event.kind == StopKind::Watchpoint)
    reply += std::string(watch_field(event.watch)) + ":" + hex_number(event.address) + ";";
  if (event.kind == StopKind::HistoryBegin) reply += "replaylog:begin;";
  reply += "thread:" + std::string(thread) + ";";
  return reply;
}

}  // namespace simboard::gdb
