// A variable's bytes (big-endian, as the target holds them) shown the way a
// debugger's watch window shows them: "{x = 1, y = 2}", "{0 <repeats 19 times>}",
// "0x21a40 \"Sunday\"", "enumx".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "ram.hpp"
#include "variable_type.hpp"

namespace simboard {

// `memory` is where char pointers are followed to their text.
std::string format_value(const VariableType& type, std::span<const std::uint8_t> bytes, const Ram& memory);

// Integer, boolean and enumeration types: the ones integer_value reads.
bool is_integer_type(const VariableType& type);

// The value of an integer, boolean or enumeration variable; nullopt for others.
std::optional<std::int64_t> integer_value(const VariableType& type, std::span<const std::uint8_t> bytes);

}  // namespace simboard
