// GDB's agent expressions: the bytecode GDB sends for a breakpoint condition that
// the target is to evaluate, and for what a tracepoint or a dynamic printf does on
// the target (collect memory, trace state variables, printf).
//
// A condition knows integer arithmetic, compares, memory and register reads, jumps
// and stack shuffles; any other operation (floating point, trace collection, trace
// state variables, printf) makes parse() refuse it, and the caller leaves that
// condition to GDB. An agent expression (Use::Agent) may use the trace operations
// too: they act on the AgentEffects given to evaluate().
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "run_control.hpp"

namespace simboard::gdb {

// What the trace operations do, for the one evaluating the expression. False (or
// nullopt) fails the evaluation.
class AgentEffects {
 public:
  virtual ~AgentEffects() = default;
  // trace, trace_quick, trace16: length bytes at address; tracenz: up to the first zero.
  virtual bool collect(std::uint32_t address, std::uint32_t length, bool up_to_zero) = 0;
  virtual std::optional<std::int64_t> variable(std::uint16_t number) = 0;  // getv
  virtual bool set_variable(std::uint16_t number, std::int64_t value) = 0;  // setv
  virtual bool collect_variable(std::uint16_t number) = 0;                  // tracev
  // printf: the format without its closing zero, the arguments in the format's order.
  virtual bool print(std::string_view format, std::span<const std::uint64_t> arguments) = 0;
};

class AgentExpression {
 public:
  enum class Use { Condition, Agent };
  static std::optional<AgentExpression> parse(std::span<const std::uint8_t> bytecode, Use use = Use::Condition);

  // The value left on top of the stack at `end`; nullopt when the expression cannot
  // be evaluated (a memory read fails, a division by zero, the stack runs out or
  // over, too many steps, a trace operation without effects or refused by them).
  std::optional<std::int64_t> evaluate(CoreView& core, AgentEffects* effects = nullptr) const;
  // For its effects: true when it ran to its `end`, whatever the stack holds.
  bool run(CoreView& core, AgentEffects& effects) const;

 private:
  explicit AgentExpression(std::vector<std::uint8_t> code) : code_(std::move(code)) {}
  struct Outcome {
    bool completed = false;
    std::optional<std::int64_t> value;
  };
  Outcome execute(CoreView& core, AgentEffects* effects) const;
  std::vector<std::uint8_t> code_;
};

}  // namespace simboard::gdb
