// Tracepoints: the trace packets of GDB's remote protocol against the board's
// trace run, and the memory and registers of the selected trace frame.
#include <fmt/format.h>

#include <ostream>

#include "channel.hpp"
#include "arguments.hpp"
#include "hex.hpp"
#include "registers.hpp"
#include "stub.hpp"

namespace simboard::gdb {

namespace {

// A packet whose name is followed by ':' and its arguments.
std::optional<std::string_view> after_colon(std::string_view args) {
  // A missing colon gives nullopt, while a lone ":" gives an empty text, which the callers leave
  // to their own parsing to accept or reject.
  if (!args.starts_with(':')) return std::nullopt;
  return args.substr(1);
}

// GDB only gets an error code, so the reason goes to the log, where the user of the board can find
// it.
Reply refused(std::ostream& log, std::string_view packet, std::string_view why) {
  log << "simboard: " << packet << " refused: " << why << '\n';
  return error::kRefused;
}

}  // namespace

Reply GdbStub::trace_status(std::string_view) {
  // In GDB's protocol an empty reply means that the packet is not supported, so a target without a
  // trace run looks like a stub that has no tracepoints.
  if (!trace_) return "";
  const TraceRun::Status status = trace_->status();
  std::string reply = status.why == TraceRun::Why::Running ? "T1" : "T0";
  switch (status.why) {
    case TraceRun::Why::Running: break;
    // Numbers in the status are hex without a prefix: a pass count reached by tracepoint 10 reads
    // ";tpasscount:a".
    case TraceRun::Why::PassCount: reply += fmt::format(";tpasscount:{:x}", status.tracepoint); break;
    case TraceRun::Why::Error:
      reply += fmt::format(";terror:{}:{:x}", encode_hex(status.error), status.tracepoint);
      break;
    // With its text, also when empty: GDB 13.1's tsave reads the text of a tstop
    // and crashes on a status without it.
    case TraceRun::Why::User: reply += fmt::format(";tstop:{}:0", encode_hex(trace_notes_.stop)); break;
    default: reply += fmt::format(";{}:0", why_name(status.why)); break;
  }
  // These counters follow the stop reason in both states, so GDB can show the buffer's use while
  // the trace is still running.
  reply += fmt::format(";tframes:{:x};tcreated:{:x};tsize:{:x};tfree:{:x};circular:{};disconn:{}", status.frames,
                       status.created, status.size, status.free, status.circular ? 1 : 0,
                       status.disconnected ? 1 : 0);
  // The texts are free-form and could hold ';' or ':', which separate the fields of the reply; hex
  // keeps them apart.
  if (!trace_notes_.user.empty()) reply += ";username:" + encode_hex(trace_notes_.user);
  if (!trace_notes_.notes.empty()) reply += ";notes:" + encode_hex(trace_notes_.notes);
  return reply;
}

// QTNotes:type:hex[;type:hex]...: the user, notes and the text of a stop.
Reply GdbStub::trace_note(std::string_view args) {
  if (!trace_) return "";
  const auto text = after_colon(args);
  if (!text) return error::kMalformed;
  // Each turn takes one type:hex pair up to the next ';' or the end. "user:61;notes:62" sets the
  // user to "a", then the notes to "b". A type not listed below is skipped if its hex is valid; a
  // malformed pair ends the packet with an error, but pairs before it stay set.
  for (std::string_view rest = *text; !rest.empty();) {
    const auto end = rest.find(';');
    const auto note = split_once(rest.substr(0, end), ':');
    const auto bytes = note ? decode_hex(note->second) : std::nullopt;
    if (!bytes) return error::kMalformed;
    std::string value(bytes->begin(), bytes->end());
    if (note->first == "user") trace_notes_.user = std::move(value);
    else if (note->first == "notes") trace_notes_.notes = std::move(value);
    else if (note->first == "tstop") trace_notes_.stop = std::move(value);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  }
  return "OK";
}

Reply GdbStub::trace_init(std::string_view args) {
  if (!trace_) return "";
  if (!args.empty()) return error::kMalformed;
  // Only the trace run is reset here: the user, notes and stop text in trace_notes_ arrive by
  // QTNotes and stay as they are.
  trace_->init();
  return "OK";
}

Reply GdbStub::trace_define(std::string_view args) {
  if (!trace_) return "";
  const auto text = after_colon(args);
  if (!text) return error::kMalformed;
  // The definition is handed on without its leading colon; a failure comes back as text, which
  // goes to the log.
  if (auto defined = trace_->define(*text); !defined) return refused(log_, "QTDP", defined.error());
  return "OK";
}

Reply GdbStub::trace_source(std::string_view args) {
  if (!trace_) return "";
  const auto text = after_colon(args);
  if (!text) return error::kMalformed;
  if (auto defined = trace_->define_source(*text); !defined) return refused(log_, "QTDPsrc", defined.error());
  return "OK";
}

Reply GdbStub::trace_define_variable(std::string_view args) {
  if (!trace_) return "";
  const auto text = after_colon(args);
  // The test of text comes first, so define_variable is not reached without a colon. Both failures
  // give the same error.
  return text && trace_->define_variable(*text) ? Reply("OK") : Reply(error::kMalformed);
}

Reply GdbStub::trace_start(std::string_view args) {
  if (!trace_) return "";
  if (!args.empty()) return error::kMalformed;
  if (auto started = trace_->start(); !started) return refused(log_, "QTStart", started.error());
  // The stop text belongs to the run that ended; kept, it would be reported again for the next
  // user stop. A refused start returns earlier and leaves it in place.
  trace_notes_.stop.clear();
  return "OK";
}

Reply GdbStub::trace_stop(std::string_view args) {
  if (!trace_) return "";
  if (!args.empty()) return error::kMalformed;
  // The reason User makes trace_status answer with tstop and the text from trace_notes_, which
  // trace_note receives in a packet of its own.
  trace_->stop(TraceRun::Why::User);
  return "OK";
}

// QTEnable:n:addr and QTDisable:n:addr
Reply GdbStub::trace_enable(std::string_view args) { return enable_tracepoint(args, true); }
Reply GdbStub::trace_disable(std::string_view args) { return enable_tracepoint(args, false); }

// Shared by QTEnable and QTDisable. The reference is a number and an address together, because one
// GDB tracepoint can have several locations, each switched by itself. A well-formed reference that
// set_enabled turns down is refused, not malformed.
Reply GdbStub::enable_tracepoint(std::string_view args, bool enabled) {
  if (!trace_) return "";
  const auto text = after_colon(args);
  const auto reference = text ? tracepoint_reference(*text) : std::nullopt;
  if (!reference) return error::kMalformed;
  return trace_->set_enabled(reference->first, reference->second, enabled) ? Reply("OK") : Reply(error::kRefused);
}

Reply GdbStub::trace_disconnected(std::string_view args) {
  if (!trace_) return "";
  // The whole argument is compared, so other spellings such as ":01" are rejected instead of being
  // read as a number.
  if (args != ":0" && args != ":1") return error::kMalformed;
  trace_->set_disconnected_tracing(args == ":1");
  return "OK";
}

// QTBuffer:circular:V, QTBuffer:size:N (-1: the board's own size).
Reply GdbStub::trace_buffer_setting(std::string_view args) {
  if (!trace_) return "";
  const auto text = after_colon(args);
  const auto parts = text ? split_once(*text, ':') : std::nullopt;
  if (!parts) return error::kMalformed;
  const auto [setting, value] = *parts;
  bool ok = false;
  if (setting == "circular" && (value == "0" || value == "1")) {
    // Each QTBuffer packet carries one setting; the nullopt marks the one it does not mention.
    ok = trace_->configure_buffer(std::nullopt, value == "1");
  } else if (setting == "size") {
    // The size is hex, so "400" asks for 1024 bytes. "-1" is matched as text before parsing and
    // passed on as 0. The limit is checked on the 64-bit value, before the cast to size_t could
    // cut it.
    const auto size = value == "-1" ? std::optional<std::uint64_t>{0} : parse_hex_u64(value);
    if (!size || *size > kMaxTraceBufferSize) return error::kMalformed;
    ok = trace_->configure_buffer(static_cast<std::size_t>(*size), std::nullopt);
  } else {
    return error::kMalformed;
  }
  return ok ? Reply("OK") : refused(log_, "QTBuffer", "not while tracing");
}

// qTBuffer:offset,length: the frames as a trace file holds them; 'l' at the end.
Reply GdbStub::trace_buffer_read(std::string_view args) {
  if (!trace_) return "";
  const auto text = after_colon(args);
  const auto parts = text ? split_once(*text, ',') : std::nullopt;
  const auto offset = parts ? parse_hex_u64(parts->first) : std::nullopt;
  const auto length = parts ? parse_hex_u32(parts->second) : std::nullopt;
  if (!offset || !length) return error::kMalformed;
  // Hex takes two characters for each byte, so half the payload is the most that fits. A shorter
  // answer than requested is fine: GDB continues from the next offset.
  std::vector<std::uint8_t> bytes(std::min<std::size_t>(*length, kMaxPayload / 2));
  // The vector shrinks to what was really read, so an offset past the last frame leaves it empty
  // and gives 'l'. A requested length of zero ends there too.
  bytes.resize(trace_->read_buffer(*offset, bytes));
  if (bytes.empty()) return "l";
  return encode_hex(bytes);
}

// QTro:start,end:start,end...
Reply GdbStub::trace_read_only(std::string_view args) {
  if (!trace_) return "";
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  std::string_view rest = args;
  while (!rest.empty()) {
    const auto text = after_colon(rest);
    if (!text) return error::kMalformed;
    const auto next = text->find(':');
    const auto range = split_once(text->substr(0, next), ',');
    const auto begin = range ? parse_hex_u64(range->first) : std::nullopt;
    const auto end = range ? parse_hex_u64(range->second) : std::nullopt;
    // The end may be 0x100000000, one more than 32 bits hold, which is why both bounds are parsed
    // as 64-bit values.
    if (!begin || !end || *begin > 0xffff'ffffu || *end > 0x1'0000'0000u) return error::kMalformed;
    // GDB gives the sections' link addresses, not offset by what qOffsets told it;
    // the image runs at the load offset.
    const std::uint64_t offset = board_.load_offset();
    // With a load offset of 0x8000, "1000,2000" becomes 0x9000 to 0xa000. The sum is made in 64
    // bits and held at the top address, since wrapping would mark low memory instead.
    ranges.emplace_back(static_cast<std::uint32_t>(std::min<std::uint64_t>(*begin + offset, 0xffff'ffffu)),
                        static_cast<std::uint32_t>(std::min<std::uint64_t>(*end + offset, 0xffff'ffffu)));
    // The rest keeps its leading ':', which after_colon expects at the start of the next range.
    rest = next == std::string_view::npos ? std::string_view{} : text->substr(next);
  }
  // The ranges are replaced only once the whole packet has parsed, so a malformed one leaves the
  // earlier set untouched. A packet without ranges sets an empty list.
  trace_->set_read_only(std::move(ranges));
  return "OK";
}

// QTFrame:n, QTFrame:pc:addr, QTFrame:tdp:t, QTFrame:range:lo:hi, QTFrame:outside:lo:hi
Reply GdbStub::trace_frame(std::string_view args) {
  if (!trace_) return "";
  const auto text = after_colon(args);
  if (!text) return error::kMalformed;
  using Kind = TraceRun::FrameQuery::Kind;
  TraceRun::FrameQuery query{.kind = Kind::Number};
  const auto parts = split_fields(*text, ':');
  // A field that is absent and one that is not hex both give nullopt, so the branches below need
  // one check for either.
  auto number = [&](std::size_t index) { return index < parts.size() ? parse_hex_u32(parts[index]) : std::nullopt; };
  if (parts.size() == 1) {
    // -1 is how GDB leaves the trace frames. It may also arrive as 32-bit hex, which would
    // otherwise be taken for frame 4294967295.
    if (parts[0] == "-1" || parts[0] == "ffffffff") {
      query.number = -1;
    } else if (auto n = number(0)) {
      query.number = *n;
    } else {
      return error::kMalformed;
    }
  } else if (parts.size() == 2 && (parts[0] == "pc" || parts[0] == "tdp")) {
    const auto value = number(1);
    if (!value) return error::kMalformed;
    query = {.kind = parts[0] == "pc" ? Kind::Pc : Kind::Tracepoint, .low = *value};
  } else if (parts.size() == 3 && (parts[0] == "range" || parts[0] == "outside")) {
    const auto low = number(1);
    const auto high = number(2);
    if (!low || !high) return error::kMalformed;
    query = {.kind = parts[0] == "range" ? Kind::Range : Kind::Outside, .low = *low, .high = *high};
  } else {
    return error::kMalformed;
  }
  const auto found = trace_->find(query);
  if (!found) return "F-1";
  // Frame 10 of tracepoint 3 is answered as "FaT3"; a search without a match gives "F-1" above.
  return fmt::format("F{:x}T{:x}", found->first, found->second);
}

// qTV:n
Reply GdbStub::trace_variable_value(std::string_view args) {
  if (!trace_) return "";
  const auto text = after_colon(args);
  const auto number = text ? parse_hex_u32(*text) : std::nullopt;
  // Variable numbers have 16 bits here. Without this check the cast below would turn 10001 into
  // variable 1 and answer with the wrong value.
  if (!number || *number > 0xffff) return error::kMalformed;
  const auto value = trace_->variable(static_cast<std::uint16_t>(*number));
  if (!value) return "U";
  // The value is signed but sent as its 64-bit two's complement: -1 becomes "Vffffffffffffffff".
  return fmt::format("V{:x}", static_cast<std::uint64_t>(*value));
}

// qTP:n:addr -> V hits:usage
Reply GdbStub::tracepoint_status(std::string_view args) {
  if (!trace_) return "";
  const auto text = after_colon(args);
  const auto reference = text ? tracepoint_reference(*text) : std::nullopt;
  if (!reference) return error::kMalformed;
  const auto usage = trace_->tracepoint_usage(reference->first, reference->second);
  if (!usage) return error::kRefused;
  return fmt::format("V{:x}:{:x}", usage->first, usage->second);
}

Reply GdbStub::first_tracepoint(std::string_view) {
  if (!trace_) return "";
  // The list is taken once and then handed out an item per packet, so the position stays valid
  // between packets. Tracepoints and variables share listing_ and listing_at_: starting one
  // listing ends the other.
  listing_ = trace_->definitions();
  listing_at_ = 0;
  return more_listed(std::string_view{});
}

Reply GdbStub::first_trace_variable(std::string_view) {
  if (!trace_) return "";
  listing_ = trace_->variables();
  listing_at_ = 0;
  return more_listed(std::string_view{});
}

Reply GdbStub::more_listed(std::string_view) {
  if (!trace_) return "";
  // This also answers the first packet of an empty listing, which then ends at once.
  if (listing_at_ >= listing_.size()) return "l";
  return listing_[listing_at_++];
}

bool GdbStub::trace_frame_selected() const { return trace_ && trace_->frame_selected(); }

// Needs a trace run: trace_ is used without a check, so trace_frame_selected should hold first.
std::string GdbStub::trace_frame_registers() const {
  std::string reply;
  for (const auto& value : trace_->frame_registers())
    reply += value ? encode_register(*value) : std::string(kRegisterHexSize, 'x');
  return reply;
}

namespace {

// Lets the trace run read the board's present memory through the CoreView interface. There is no
// core behind it, so reg gives 0 for any register. It keeps a reference and must not outlive the
// target.
class BoardMemory final : public CoreView {
 public:
  explicit BoardMemory(RegistersMemory& target) : target_(target) {}
  std::uint32_t reg(int) override { return 0; }
  bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) override {
    return target_.read_memory(address, out);
  }

 private:
  RegistersMemory& target_;
};

}  // namespace

Reply GdbStub::trace_frame_memory(std::uint32_t address, std::uint32_t length) const {
  std::vector<std::uint8_t> bytes(length);
  BoardMemory board(board_);
  bytes.resize(trace_->read_frame_memory(address, bytes, board));
  // A partly readable range is answered with the bytes that were found, and GDB sees the shorter
  // length. Only a non-empty request that yields nothing is an error.
  if (bytes.empty() && length != 0) return error::kMemory;
  return encode_hex(bytes);
}

std::string GdbStub::trace_frame_info() const { return trace_ ? trace_->frame_info_xml() : std::string(); }

}  // namespace simboard::gdb
