// Tracepoints and trace state variables as GDB defines them (QTDP, QTDPsrc, QTDV),
// parsed once; the definitions replayed to a GDB that asks (qTfP, qTfV) are kept
// as they came.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent_expression.hpp"

namespace simboard::gdb {

struct TraceAction {
  enum class Kind { Registers, Memory, Expression };
  Kind kind = Kind::Registers;
  // Memory: length bytes at offset, plus the value of a board register if any.
  std::optional<int> base_register;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  std::optional<AgentExpression> expression;  // Expression
};

struct Tracepoint {
  std::uint32_t number = 0;
  std::uint32_t address = 0;
  bool enabled = true;
  std::uint64_t step_count = 0;  // while-stepping: instructions after the hit
  std::uint64_t pass_count = 0;  // tracing stops at this many hits; 0: never
  std::optional<AgentExpression> condition;
  std::vector<TraceAction> actions;
  std::vector<TraceAction> step_actions;
  bool stepping_actions = false;  // the action packets from now on are while-stepping's
  // For qTfP/qTsP: the definition ("T..."), the actions ("A..." and "S...") and
  // the source strings ("Z..."), each a reply of its own.
  std::vector<std::string> replies;
};

struct TraceVariable {
  std::uint16_t number = 0;
  std::int64_t initial = 0;
  bool builtin = false;
  std::string name_hex;  // without the '$'
};

// "n:addr:ena:step:pass[:Fflen][:S][:Xlen,bytes][-]": the tracepoint without actions.
std::expected<Tracepoint, std::string> parse_tracepoint(std::string_view text);
// "-n:addr:[S]action...[-]": more actions for tracepoint; the number and address
// must be the tracepoint's.
std::expected<void, std::string> add_tracepoint_actions(Tracepoint& tracepoint, std::string_view text);
// "n:addr:type:start:slen:bytes" (QTDPsrc) for the tracepoint it names.
std::expected<void, std::string> add_tracepoint_source(Tracepoint& tracepoint, std::string_view text);
// The tracepoint number and address that a QTDPsrc, QTEnable or QTDisable names.
std::optional<std::pair<std::uint32_t, std::uint32_t>> tracepoint_reference(std::string_view text);

// "n:value:builtin:name" (QTDV), also the qTfV reply for it.
std::optional<TraceVariable> parse_trace_variable(std::string_view text);
std::string trace_variable_reply(const TraceVariable& variable);

}  // namespace simboard::gdb
