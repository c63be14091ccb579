/*
 * Turns the text of GDB's tracepoint and trace variable packets into the structures a trace run
 * works from, and builds the text that later replays them. Parsing eats a string_view from the
 * front: the take helpers move it past what they have read, and the first bad piece ends the parse
 * with a message or nullopt. A tracepoint begins in parse_tracepoint; its action and source
 * packets are then added to the same object, whose replies grow by one string for each packet
 * accepted.
 */
#include "trace_definitions.hpp"

#include <fmt/format.h>

#include "arguments.hpp"
#include "hex.hpp"
#include "registers.hpp"

namespace simboard::gdb {

namespace {

// A hex number at the front of text, taken off it.
std::optional<std::uint64_t> take_hex(std::string_view& text) {
  // Without a digit in front the view does not move. Otherwise the digits are gone even if
  // parse_hex_u64 rejects them, so callers give up on nullopt.
  std::size_t length = 0;
  while (length < text.size() && hex_digit(text[length])) ++length;
  const auto value = parse_hex_u64(text.substr(0, length));
  text.remove_prefix(length);
  return value;
}

bool take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// "len,bytes" at the front of text: an agent expression of len bytes.
std::optional<AgentExpression> take_expression(std::string_view& text, AgentExpression::Use use) {
  const auto length = take_hex(text);
  if (!length || !take(text, ',') || text.size() < *length * 2) return std::nullopt;
  const auto code = decode_hex(text.substr(0, *length * 2));
  text.remove_prefix(*length * 2);
  if (!code) return std::nullopt;
  return AgentExpression::parse(*code, use);
}

// Actions stand back to back with no separator, so each must consume exactly its own characters
// for the next letter to be found. One bad action discards the whole list.
std::expected<std::vector<TraceAction>, std::string> parse_actions(std::string_view text) {
  std::vector<TraceAction> actions;
  while (!text.empty()) {
    const char kind = text.front();
    text.remove_prefix(1);
    if (kind == 'R') {
      // The mask is only stepped over: a frame gets the full register block whatever it says.
      if (!take_hex(text)) return std::unexpected("a register action without its mask");
      actions.push_back({.kind = TraceAction::Kind::Registers});
    } else if (kind == 'M') {
      TraceAction action{.kind = TraceAction::Kind::Memory};
      // A '-' can only begin "-1", which leaves base_register empty and makes the offset the
      // address itself: "M-1,8000,10" is 16 bytes at 0x8000. Any other field is a register number
      // to be mapped to the board's.
      if (!take(text, '-')) {
        const auto number = take_hex(text);
        const auto index = number ? board_register(static_cast<std::uint32_t>(*number)) : std::nullopt;
        if (!index) return std::unexpected("a memory action on a register the board does not have");
        action.base_register = *index;
      } else if (!take(text, '1')) {
        return std::unexpected("a memory action with a malformed base register");
      }
      const auto offset = take(text, ',') ? take_hex(text) : std::nullopt;
      const auto length = take(text, ',') ? take_hex(text) : std::nullopt;
      if (!offset || !length || *length > 0xffff'ffffu) return std::unexpected("a malformed memory action");
      // Cutting the offset to 32 bits keeps a negative one right: ffff'ffff'ffff'fffc becomes
      // 0xffff'fffc, which added to a 32-bit base gives the base minus 4.
      action.offset = static_cast<std::uint32_t>(*offset);
      action.length = static_cast<std::uint32_t>(*length);
      actions.push_back(std::move(action));
    } else if (kind == 'X') {
      auto expression = take_expression(text, AgentExpression::Use::Agent);
      if (!expression) return std::unexpected("an expression the board cannot evaluate");
      actions.push_back({.kind = TraceAction::Kind::Expression, .expression = std::move(*expression)});
    } else {
      return std::unexpected(fmt::format("an unknown action '{}'", kind));
    }
  }
  return actions;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> number_and_address(std::string_view number,
                                                                          std::string_view address) {
  const auto n = parse_hex_u32(number);
  const auto a = parse_hex_u64(address);
  // An address above 32 bits is refused, as a cut one would name another place.
  if (!n || !a || *a > 0xffff'ffffu) return std::nullopt;
  return std::pair{*n, static_cast<std::uint32_t>(*a)};
}

}  // namespace

std::expected<Tracepoint, std::string> parse_tracepoint(std::string_view text) {
  if (text.ends_with('-')) text.remove_suffix(1);
  const auto parts = split_fields(text, ':');
  if (parts.size() < 5) return std::unexpected("a tracepoint needs number, address, state, step and pass count");
  const auto reference = number_and_address(parts[0], parts[1]);
  const auto step = parse_hex_u64(parts[3]);
  const auto pass = parse_hex_u64(parts[4]);
  if (!reference || (parts[2] != "E" && parts[2] != "D") || !step || !pass)
    return std::unexpected("a malformed tracepoint definition");
  Tracepoint tracepoint{.number = reference->first, .address = reference->second, .enabled = parts[2] == "E",
                        .step_count = *step, .pass_count = *pass};
  // Rebuilt from the parsed values, so "1:00008000:E:0:0-" is replayed as "T1:8000:E:0:0".
  std::string reply = fmt::format("T{:x}:{:x}:{}:{:x}:{:x}", tracepoint.number, tracepoint.address, parts[2],
                                  *step, *pass);
  for (std::size_t i = 5; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    if (part.starts_with('F')) return std::unexpected("fast tracepoints are not offered");
    if (part == "S") return std::unexpected("static tracepoints are not offered");
    if (!part.starts_with('X')) return std::unexpected("a malformed tracepoint option");
    std::string_view rest = part.substr(1);
    tracepoint.condition = take_expression(rest, AgentExpression::Use::Agent);
    // Characters left in rest mean that the stated length and the code disagree.
    if (!tracepoint.condition || !rest.empty()) return std::unexpected("a condition the board cannot evaluate");
    reply += fmt::format(":{}", part);
  }
  tracepoint.replies.push_back(std::move(reply));
  return tracepoint;
}

std::expected<void, std::string> add_tracepoint_actions(Tracepoint& tracepoint, std::string_view text) {
  if (!take(text, '-')) return std::unexpected("actions must follow their tracepoint");
  if (text.ends_with('-')) text.remove_suffix(1);
  const auto head = split_fields(text, ':');
  if (head.size() < 3) return std::unexpected("malformed tracepoint actions");
  const auto reference = number_and_address(head[0], head[1]);
  if (!reference || reference->first != tracepoint.number || reference->second != tracepoint.address)
    return std::unexpected("actions for another tracepoint than the one being defined");
  // Skips both fields and their colons: in "1:8000:R0" that is 1 + 4 + 2 = 7 characters, leaving
  // "R0".
  std::string_view actions = text.substr(head[0].size() + head[1].size() + 2);
  // The flag stays set in the tracepoint, so later packets go to step_actions even without an 'S'
  // of their own.
  if (take(actions, 'S')) tracepoint.stepping_actions = true;
  auto parsed = parse_actions(actions);
  if (!parsed) return std::unexpected(parsed.error());
  auto& list = tracepoint.stepping_actions ? tracepoint.step_actions : tracepoint.actions;
  list.insert(list.end(), std::make_move_iterator(parsed->begin()), std::make_move_iterator(parsed->end()));
  // parse_actions consumed its own copy of the view, so actions still holds the full text, less
  // the 'S' that the prefix puts back.
  tracepoint.replies.push_back(fmt::format("{}{:x}:{:x}:{}", tracepoint.stepping_actions ? 'S' : 'A',
                                           tracepoint.number, tracepoint.address, actions));
  return {};
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> tracepoint_reference(std::string_view text) {
  const auto parts = split_fields(text, ':');
  if (parts.size() < 2) return std::nullopt;
  return number_and_address(parts[0], parts[1]);
}

std::expected<void, std::string> add_tracepoint_source(Tracepoint& tracepoint, std::string_view text) {
  const auto parts = split_fields(text, ':');
  // The numbers and bytes are parsed only to check them; the packet's text is what is kept.
  if (parts.size() != 6 || !parse_hex_u32(parts[3]) || !parse_hex_u32(parts[4]) || !decode_hex(parts[5]))
    return std::unexpected("a malformed tracepoint source");
  tracepoint.replies.push_back(fmt::format("Z{}", text));
  return {};
}

std::optional<TraceVariable> parse_trace_variable(std::string_view text) {
  const auto parts = split_fields(text, ':');
  if (parts.size() != 4) return std::nullopt;
  const auto number = parse_hex_u32(parts[0]);
  const auto value = parse_hex_u64(parts[1]);
  // A number above 0xffff is refused because narrowing would make it another variable's: 0x10001
  // would become 1.
  if (!number || *number > 0xffff || !value || (parts[2] != "0" && parts[2] != "1") || !decode_hex(parts[3]))
    return std::nullopt;
  // The value comes as a 64-bit two's complement pattern: ffffffffffffffff becomes -1, and
  // trace_variable_reply casts it back to the same digits.
  return TraceVariable{.number = static_cast<std::uint16_t>(*number), .initial = static_cast<std::int64_t>(*value),
                       .builtin = parts[2] == "1", .name_hex = std::string(parts[3])};
}

std::string trace_variable_reply(const TraceVariable& variable) {
  return fmt::format("{:x}:{:x}:{}:{}", variable.number, static_cast<std::uint64_t>(variable.initial),
                     variable.builtin ? 1 : 0, variable.name_hex);
}

}  // namespace simboard::gdb
