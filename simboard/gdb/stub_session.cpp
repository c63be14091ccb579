// Session packets: what the server offers, the target description and the memory
// map, the load offset and what LLDB asks about the machine.
#include <algorithm>
#include <string>

#include "channel.hpp"
#include "hex.hpp"
#include "memory_map.hpp"
#include "stub.hpp"
#include "target_description.hpp"

namespace simboard::gdb {

// The features of the target's roles: breakpoints, non-stop where each core runs
// on its own. The reverse packets always: without a history they say why not.
// Multiprocess thread ids ("p1.2") when the client offers them: GDB then resumes
// "all threads of process 1" rather than "all threads of every process", and its
// `record full` looks up the process of the threads it resumes; with plain ids it
// found none and failed an assertion in thread_architecture.
Reply GdbStub::supported(std::string_view args) {
  multiprocess_ = args.find("multiprocess+") != std::string_view::npos;
  return "PacketSize=" + hex_number(static_cast<std::uint32_t>(kMaxPayload)) +
         ";qXfer:features:read+;qXfer:memory-map:read+;vContSupported+;QStartNoAckMode+" +
         (points_ ? ";swbreak+;hwbreak+;ConditionalBreakpoints+" : "") + (per_core_ ? ";QNonStop+" : "") +
         ";ReverseStep+;ReverseContinue+" + (multiprocess_ ? ";multiprocess+" : "") +
         (trace_ ? ";ConditionalTracepoints+;TraceStateVariables+;TracepointSource+;InstallInTrace+"
                   ";EnableDisableTracepoints+;DisconnectedTracing+;QTBuffer:size+;tracenz+"
                   ";qXfer:traceframe-info:read+"
                 : "") +
         (trace_ && points_ ? ";BreakpointCommands+" : "");
}

Reply GdbStub::start_no_ack(std::string_view args) {
  if (!args.empty()) return error::kMalformed;
  return Reply::answer_then_no_ack("OK");
}

Reply GdbStub::must_reply_empty(std::string_view) { return ""; }

// qXfer:OBJECT:read:ANNEX:OFFSET,LENGTH -> 'm' + part (more follows) or 'l' + rest,
// for the target description (features, annex target.xml), the memory map and the
// selected trace frame's contents (traceframe-info; no annex for either).
Reply GdbStub::read_object(std::string_view args) {
  auto object = args.starts_with(':') ? split_once(args.substr(1), ':') : std::nullopt;
  const std::string_view name = object ? object->first : std::string_view{};
  const bool features = name == "features";
  if (!features && name != "memory-map" && !(trace_ && name == "traceframe-info"))
    return "";  // other objects are not offered
  auto rest = split_once(object->second, ':');
  if (!rest || rest->first != "read") return "";
  auto request = split_once(rest->second, ':');
  if (!request) return error::kMalformed;
  auto range = parse_range(request->second);
  if (!range) return error::kMalformed;
  if (request->first != (features ? "target.xml" : "")) return error::kBadAnnex;

  const std::string document = features                 ? std::string(target_xml())
                               : name == "memory-map" ? memory_map_xml(board_.memory_map())
                                                      : trace_frame_info();
  if (range->address >= document.size()) return "l";
  // Escaping may double each byte: keep the reply within the packet size.
  std::size_t length = std::min<std::size_t>(range->length, kMaxPayload / 2 - 1);
  std::string_view part = std::string_view(document).substr(range->address, length);
  bool last = range->address + part.size() >= document.size();
  return (last ? "l" : "m") + escape_binary(part);
}

Reply GdbStub::attached(std::string_view) { return "1"; }  // quitting GDB detaches, never kills

Reply GdbStub::offsets(std::string_view args) {
  if (!args.empty()) return error::kMalformed;
  std::string offset = hex_number(board_.load_offset());
  return "Text=" + offset + ";Data=" + offset + ";Bss=" + offset;
}

Reply GdbStub::symbol(std::string_view) { return "OK"; }  // no symbols wanted


// LLDB's gdb-remote client takes byte order and pointer size from these; without
// them it assumes the host's little-endian order and shows every word swapped.
namespace {
constexpr std::string_view kMachine = "triple:61726d65622d6e6f6e652d65616269;endian:big;ptrsize:4;";  // armeb-none-eabi
}

Reply GdbStub::host_info(std::string_view) { return std::string(kMachine) + "ostype:unknown;vendor:unknown;"; }

Reply GdbStub::process_info(std::string_view) {
  return "pid:" + hex_number(kProcessId) + ";" + std::string(kMachine) + "ostype:unknown;vendor:unknown;";
}

}  // namespace simboard::gdb
