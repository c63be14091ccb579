// Monitor commands (qRcmd): first the ones a debug probe's GDB server offers on any
// board (reset, halt, resume, memory display and write, registers), then the
// board's own (DebugTarget::monitor). Those that only read memory or the run state
// answer while the cores run; an unknown command answers with the list.
#include <fmt/format.h>
#include <optional>
#include <string>
#include <vector>

#include "byte_order.hpp"
#include "hex.hpp"
#include "memory_map.hpp"
#include "registers.hpp"
#include "text.hpp"
#include "stub.hpp"

namespace simboard::gdb {

namespace {

using Result = MonitorResult;

// A limit in bytes, so the largest COUNT depends on the unit: 4096 words, 8192 halfwords or 16384
// bytes.
constexpr std::uint32_t kMaxDisplayBytes = 0x4000;
// A multiple of each unit size (4, 2, 1), so a line holds 8 words, 16 halfwords or 32 bytes and no
// unit is split between two lines.
constexpr std::uint32_t kBytesPerLine = 32;
// GDB in non-stop mode cannot be told that a thread runs unless it resumed it.
constexpr std::string_view kNonStopRuns = "in non-stop mode GDB runs each thread itself: 'continue -a'";

// The names here are matched separately in probe_command, so a command added or renamed there
// needs its line changed here too. help_text appends the board's own lines straight after, hence
// the newline at the end.
constexpr std::string_view kProbeHelp =
    "monitor commands:\n"
    "  reset [halt|run]           reload the image, the cores at their entries, halted or running\n"
    "  halt                       stop the cores\n"
    "  resume                     let the cores run (GDB still shows them stopped)\n"
    "  tframe                     which core collected the trace frame GDB looks at (tfind)\n"
    "  mdw|mdh|mdb ADDR [COUNT]   show COUNT words, halfwords or bytes from ADDR\n"
    "  mww|mwh|mwb ADDR VALUE     write a word, halfword or byte\n"
    "  reg [NAME [VALUE]]         show the registers of GDB's selected core, one of them, or set one\n"
    "  help                       this list\n";

// 0x-prefixed hex or decimal, as probe users type addresses and values.
std::optional<std::uint32_t> parse_word(std::string_view text) {
  // The bound is the largest 32-bit value, which the narrowing cast below relies on.
  const auto value = parse_number(text, 0xffffffffu);
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::string register_line(int index, std::uint32_t value) {
  // The index is not checked here: callers pass a loop counter below kRegisterCount or a result of
  // register_named.
  return fmt::format("{} (/32): 0x{:08x}\n", kRegisters[static_cast<std::size_t>(index)].name, value);
}

// The unit size a md/mw command names by its last letter.
std::optional<std::uint32_t> unit_of(std::string_view command) {
  // Must precede the look at command[2]; it also turns away a bare "md" and longer names such as
  // "mdwx".
  if (command.size() != 3) return std::nullopt;
  switch (command[2]) {
    case 'w': return 4;
    case 'h': return 2;
    case 'b': return 1;
    default: return std::nullopt;
  }
}

// Lines of ADDR: then the values, in the target's (big-endian) order.
std::string memory_lines(std::uint32_t address, std::span<const std::uint8_t> bytes, std::uint32_t unit) {
  std::string text;
  for (std::uint32_t at = 0; at < bytes.size(); at += unit) {
    if (at % kBytesPerLine == 0) text += fmt::format("{}0x{:08x}:", at == 0 ? "" : "\n", address + at);
    text += fmt::format(" {:0{}x}", load_be(bytes.subspan(at, unit)), 2 * unit);
  }
  return text + "\n";
}

// Callers give the text without its newline. The result is not ok but carries text, so monitor()
// still answers OK and prints the reason.
Result failed(std::string text) { return {false, std::move(text) + "\n"}; }

}  // namespace

Reply GdbStub::monitor(std::string_view args) {
  if (!args.starts_with(',')) return error::kMalformed;
  auto bytes = decode_hex(args.substr(1));
  if (!bytes) return error::kMalformed;
  // A view into the decoded bytes, and probe_command cuts its words out of it in turn, so bytes
  // must outlive the whole dispatch.
  const std::string_view command(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  Result result;
  // The probe's commands are tried first, so a board command with the same name as one of them is
  // never reached.
  if (auto probe = probe_command(command)) {
    result = std::move(*probe);
  } else if (monitor_) {
    result = monitor_->monitor(command);
    // Not the board's either: what there is, rather than a bare error.
    if (!result.ok) {
      if (!result.text.empty() && !result.text.ends_with('\n')) result.text += '\n';
      result = {true, result.text + help_text()};
    }
  }
  // A refusal with its reason is told once, as text then OK: GDB 13 adds "Protocol
  // error with Rcmd" to the text for an error reply, and shows an "E.reason" reply
  // as bad hex.
  Reply reply(result.ok || !result.text.empty() ? std::string("OK") : std::string(error::kRefused));
  if (!result.text.empty()) {
    if (!result.text.ends_with('\n')) result.text += '\n';  // keep GDB's prompt on a line of its own
    reply.console.push_back(std::move(result.text));
  }
  return reply;
}

// Returns nullopt only for a name it does not know, which sends the command on to the board. A
// known command with bad operands returns a failed result instead, so the board does not see it.
// An empty command counts as help.
std::optional<Result> GdbStub::probe_command(std::string_view command) {
  const auto words = words_of(command);
  const std::string_view name = words.empty() ? "help" : words[0];
  const bool memory = (name.starts_with("md") || name.starts_with("mw")) && unit_of(name);
  if (!memory && name != "reset" && name != "halt" && name != "resume" && name != "reg" && name != "help" &&
      name != "tframe")
    return std::nullopt;
  // With no words there is nothing to skip, and subspan(1) of an empty span would be undefined.
  const std::span<const std::string_view> operands = std::span(words).subspan(words.empty() ? 0 : 1);
  if (name == "help") return Result{true, help_text()};
  if (name == "reset") return monitor_reset(operands);
  if (name == "halt") return monitor_halt();
  if (name == "resume") return monitor_resume();
  if (name == "reg") return monitor_register(operands);
  if (name == "tframe") return monitor_trace_frame();
  // Only memory commands get this far, and for those unit_of has already given a value, so it can
  // be dereferenced.
  if (name.starts_with("md")) return monitor_display(*unit_of(name), operands);
  return monitor_write(*unit_of(name), operands);
}

// The probe's commands, then the board's lines, if it has any.
std::string GdbStub::help_text() {
  if (!monitor_) return std::string(kProbeHelp);
  // A board that fails its own help adds nothing; the probe's list is still shown.
  Result board = monitor_->monitor("help");
  return std::string(kProbeHelp) + (board.ok ? board.text : "");
}

Result GdbStub::monitor_reset(std::span<const std::string_view> operands) {
  const std::string_view how = operands.empty() ? "halt" : operands[0];
  if (operands.size() > 1 || (how != "halt" && how != "run")) return failed("usage: reset [halt|run]");
  // Refused before the halt below, so a command that cannot be carried out does not stop any core.
  if (how == "run" && non_stop_) return failed(std::string(kNonStopRuns));
  // The image is reloaded only once the cores have stopped. Unlike start_over(), this keeps the
  // client's breakpoints, watchpoints and thread selection.
  if (!halt(kHaltLimit)) return failed("the cores did not stop for the reset");
  board_.reload();
  // The remembered stop belongs to the run before the reload, and `?` must not report it
  // afterwards.
  last_stop_.reset();
  if (how == "run") {
    start_all();
    return Result{true, "image reloaded; cores running from their entry points\n"};
  }
  return Result{true, "image reloaded; cores at their entry points\n"};
}

// Where each core stands, as a probe tells after a halt.
std::string GdbStub::core_positions() {
  std::string text;
  for (int core = 0; core < board_.core_count(); ++core)
    text += fmt::format("{}: pc 0x{:08x}\n", board_.core_name(core), board_.read_register(core, 15));
  return text;
}

Result GdbStub::monitor_halt() {
  // halt() would take the stop itself and mark the run unwatched, so stopped() would return a
  // silent reply and the waiting client would never get its answer.
  if (awaiting_stop()) return failed("GDB waits for the cores to stop: interrupt it (Ctrl-C)");
  // Asked before halt(), which changes the answer. It looks at each core as well as the run state,
  // because in non-stop mode a core can run while the state is Stopped.
  const bool was_running = any_core_running();
  if (!halt(kHaltLimit)) return failed("the cores did not stop");
  return Result{true, (was_running ? "halted\n" : "already halted\n") + core_positions()};
}

Result GdbStub::monitor_resume() {
  if (non_stop_) return failed(std::string(kNonStopRuns));
  if (running()) return Result{true, "already running\n"};
  // The run is unwatched: a later breakpoint is logged and kept for `?`, since the client is not
  // waiting for a stop reply.
  start_all();
  return Result{true, "running; 'monitor halt', or 'continue' and Ctrl-C in GDB, stops the cores\n"};
}

Result GdbStub::monitor_register(std::span<const std::string_view> operands) {
  if (operands.size() > 2) return failed("usage: reg [NAME [VALUE]]");
  if (running()) return failed("the cores are running: 'monitor halt' first");
  const int core = general_core();
  if (operands.empty()) {
    std::string text = board_.core_name(core) + ":\n";
    for (int index = 0; index < kRegisterCount; ++index) text += register_line(index, board_.read_register(core, index));
    return Result{true, std::move(text)};
  }
  const auto index = register_named(operands[0]);
  if (!index) return failed(fmt::format("no register '{}'; registers: r0-r12, sp, lr, pc, cpsr", operands[0]));
  if (operands.size() == 2) {
    const auto value = parse_word(operands[1]);
    if (!value) return failed(fmt::format("'{}' is not a number", operands[1]));
    if (auto written = board_.write_register(core, *index, *value); !written) return failed(written.error());
  }
  // Read back from the board after a write too, so the line shows what the register now holds, not
  // what was typed.
  return Result{true, register_line(*index, board_.read_register(core, *index))};
}

Result GdbStub::monitor_display(std::uint32_t unit, std::span<const std::string_view> operands) {
  if (operands.empty() || operands.size() > 2) return failed("usage: md[whb] ADDR [COUNT]");
  const auto address = parse_word(operands[0]);
  const auto count = operands.size() == 2 ? parse_word(operands[1]) : std::optional<std::uint32_t>(1);
  if (!address || !count) return failed("usage: md[whb] ADDR [COUNT] (numbers in decimal or 0x hex)");
  // Multiplied in 64 bits: a COUNT of 0x40000001 words would wrap to 4 bytes in 32 and pass the
  // limit.
  if (*count == 0 || std::uint64_t{*count} * unit > kMaxDisplayBytes)
    return failed(fmt::format("COUNT from 1 to {}", kMaxDisplayBytes / unit));
  std::vector<std::uint8_t> bytes(*count * unit);
  if (!within_address_space({*address, static_cast<std::uint32_t>(bytes.size())}) ||
      !board_.read_memory(*address, bytes))
    return failed(fmt::format("no memory at 0x{:08x} ({} bytes)", *address, bytes.size()));
  return Result{true, memory_lines(*address, bytes, unit)};
}

Result GdbStub::monitor_write(std::uint32_t unit, std::span<const std::string_view> operands) {
  if (operands.size() != 2) return failed("usage: mw[whb] ADDR VALUE");
  const auto address = parse_word(operands[0]);
  const auto value = parse_word(operands[1]);
  if (!address || !value) return failed("usage: mw[whb] ADDR VALUE (numbers in decimal or 0x hex)");
  // 0x1ff for a byte leaves 1 after the shift by 8 and is refused, while 0xff leaves 0 and passes.
  // Words skip the test: each 32-bit value fits, and shifting by 32 would be undefined.
  if (unit < 4 && *value >> (8 * unit) != 0) return failed(fmt::format("0x{:x} does not fit in {} bits", *value, 8 * unit));
  std::vector<std::uint8_t> bytes(unit);
  store_be(bytes, *value);
  // Asked before the write, so that a refusal by the memory map gives its own reason, not the
  // general "no memory" below.
  if (const auto why = write_refusal(board_.memory_map(), *address, unit)) return failed(*why);
  if (!within_address_space({*address, unit}) || !board_.write_memory(*address, bytes))
    return failed(fmt::format("no memory at 0x{:08x}", *address));
  // With no text, monitor() sends a bare OK and prints nothing.
  return Result{true, ""};
}

Result GdbStub::monitor_trace_frame() {
  // A target without the tracing role has no trace_; it gets the same answer as one where no frame
  // is selected.
  const auto frame = trace_ ? trace_->selected() : std::nullopt;
  if (!frame) return failed("no trace frame selected (tfind selects one)");
  return Result{true, fmt::format("trace frame {}: tracepoint {}, collected on {} at pc 0x{:08x}\n", frame->number,
                                  frame->tracepoint, board_.core_name(frame->core), frame->pc)};
}

}  // namespace simboard::gdb
