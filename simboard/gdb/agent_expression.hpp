// GDB's agent expressions: the bytecode a Z0/Z1 packet carries for a breakpoint
// condition that the target is to evaluate. Only what GDB emits for conditions on
// variables, registers and constants is known here (integer arithmetic, compares,
// memory and register reads, jumps, stack shuffles); any other operation (floating
// point, trace collection, trace state variables, printf) makes parse() refuse the
// expression, and the caller leaves that condition to GDB.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "run_control.hpp"

namespace simboard::gdb {

class AgentExpression {
 public:
  static std::optional<AgentExpression> parse(std::span<const std::uint8_t> bytecode);

  // The value left on top of the stack at `end`; nullopt when the expression cannot
  // be evaluated (a memory read fails, a division by zero, the stack runs out or
  // over, too many steps).
  std::optional<std::int64_t> evaluate(CoreView& core) const;

 private:
  explicit AgentExpression(std::vector<std::uint8_t> code) : code_(std::move(code)) {}
  std::vector<std::uint8_t> code_;
};

}  // namespace simboard::gdb
