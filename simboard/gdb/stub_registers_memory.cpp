// Registers and memory. Register values pass through encode_register and
// decode_register only; memory travels as raw bytes in address order.
#include <string>
#include <vector>

#include "channel.hpp"
#include "hex.hpp"
#include "memory_map.hpp"
#include "registers.hpp"
#include "stub.hpp"

namespace simboard::gdb {

namespace {

// An `m` reply is two hex digits per byte and must fit in one packet.
constexpr std::uint32_t kMaxMemoryRead = kMaxPayload / 2;

std::optional<std::pair<MemoryRange, std::string_view>> parse_write(std::string_view args) {
  auto parts = split_once(args, ':');
  if (!parts) return std::nullopt;
  auto range = parse_range(parts->first);
  if (!range) return std::nullopt;
  return std::pair{*range, parts->second};
}

}  // namespace

// While GDB looks at a trace frame (tfind), registers and memory are the frame's.
Reply GdbStub::read_registers(std::string_view args) {
  if (!args.empty()) return error::kMalformed;
  if (trace_frame_selected()) return trace_frame_registers();
  int core = general_core();
  std::string reply;
  reply.reserve(kRegisterCount * kRegisterHexSize);
  for (int index = 0; index < kRegisterCount; ++index) reply += encode_register(board_.read_register(core, index));
  return reply;
}

Reply GdbStub::write_registers(std::string_view args) {
  if (args.size() != kRegisterCount * kRegisterHexSize) return error::kMalformed;
  std::vector<std::uint32_t> values;
  for (int index = 0; index < kRegisterCount; ++index) {
    auto value = decode_register(args.substr(static_cast<std::size_t>(index) * kRegisterHexSize, kRegisterHexSize));
    if (!value) return error::kMalformed;
    values.push_back(*value);
  }
  // cpsr first: a core refuses a cpsr it cannot take before anything changes, and
  // its mode selects the bank that sp and lr go to.
  int core = general_core();
  for (int step = 0; step < kRegisterCount; ++step) {
    const int index = (kCpsrIndex + step) % kRegisterCount;
    if (Reply written = write_one_register(core, index, values[index]); written.packet != "OK") return written;
  }
  return "OK";
}

Reply GdbStub::read_register(std::string_view args) {
  auto number = parse_hex_u32(args);
  if (!number) return error::kMalformed;
  auto index = board_register(*number);
  if (!index) return error::kRegister;
  if (trace_frame_selected()) {
    const std::string all = trace_frame_registers();
    return all.substr(static_cast<std::size_t>(*index) * kRegisterHexSize, kRegisterHexSize);
  }
  return encode_register(board_.read_register(general_core(), *index));
}

Reply GdbStub::write_register(std::string_view args) {
  auto parts = split_once(args, '=');
  if (!parts) return error::kMalformed;
  auto number = parse_hex_u32(parts->first);
  auto value = decode_register(parts->second);
  if (!number || !value) return error::kMalformed;
  auto index = board_register(*number);
  if (!index) return error::kRegister;
  return write_one_register(general_core(), *index, *value);
}

// A refusal says why twice: in the reply (GDB shows an `E.` text after "remote
// failure reply") and on the server's console.
Reply GdbStub::write_one_register(int core, int index, std::uint32_t value) {
  auto written = board_.write_register(core, index, value);
  if (written) return "OK";
  log_ << "simboard: core " << core << ": " << written.error() << std::endl;
  return "E." + written.error();
}

Reply GdbStub::read_memory(std::string_view args) {
  auto range = parse_range(args);
  if (!range) return error::kMalformed;
  if (range->length > kMaxMemoryRead) return error::kTooLong;
  if (!within_address_space(*range)) return error::kMemory;
  if (trace_frame_selected()) return trace_frame_memory(range->address, range->length);

  std::vector<std::uint8_t> bytes(range->length);
  if (board_.read_memory(range->address, bytes)) return encode_hex(bytes);
  // The protocol allows a shorter answer: give the readable start, so that GDB
  // names the first address it cannot read.
  std::size_t readable = 0, unreadable = bytes.size();
  while (unreadable - readable > 1) {
    std::size_t middle = readable + (unreadable - readable) / 2;
    if (board_.read_memory(range->address, std::span(bytes).first(middle)))
      readable = middle;
    else
      unreadable = middle;
  }
  if (readable == 0) return error::kMemory;
  board_.read_memory(range->address, std::span(bytes).first(readable));
  return encode_hex(std::span(bytes).first(readable));
}

// A write the memory map does not allow says why, as a register's refusal does
// (GDB itself, having read the map, sends none into the ROM).
std::optional<Reply> GdbStub::refused_write(const MemoryRange& range) {
  if (reversing_.valid()) return Reply(error::kRunning);  // a write would change the past being replayed
  const auto why = write_refusal(board_.memory_map(), range.address, range.length);
  if (!why) return std::nullopt;
  log_ << "simboard: write refused: " << *why << std::endl;
  return Reply("E." + *why);
}

Reply GdbStub::write_memory(std::string_view args) {
  auto request = parse_write(args);
  if (!request) return error::kMalformed;
  auto [range, data] = *request;
  if (data.size() != std::size_t{range.length} * 2) return error::kMalformed;
  if (!within_address_space(range)) return error::kMemory;
  if (auto refused = refused_write(range)) return *refused;
  auto bytes = decode_hex(data);
  if (!bytes) return error::kMalformed;
  if (!board_.write_memory(range.address, *bytes)) return error::kMemory;
  return "OK";
}

Reply GdbStub::write_binary(std::string_view args) {
  auto request = parse_write(args);
  if (!request) return error::kMalformed;
  auto [range, data] = *request;
  auto bytes = unescape_binary(data);
  if (!bytes || bytes->size() != range.length) return error::kMalformed;
  if (range.length == 0) return "OK";  // GDB's probe for binary downloads
  if (!within_address_space(range)) return error::kMemory;
  if (auto refused = refused_write(range)) return *refused;
  if (!board_.write_memory(range.address, *bytes)) return error::kMemory;
  return "OK";
}

}  // namespace simboard::gdb
