// A variable's bytes (big-endian, as the target holds them) shown the way a
// debugger's watch window shows them: "{x = 1, y = 2}", "{0 <repeats 19 times>}",
// "0x21a40 \"Sunday\"", "0x20d88 <func3>", "enumx".
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "address_symbols.hpp"
#include "variable_type.hpp"

namespace simboard {

// The target's memory as value formatting reads it: its bytes from address 0.
struct MemoryView {
  std::span<const std::uint8_t> bytes;
  std::optional<std::uint8_t> byte_at(std::uint64_t address) const {
    if (address >= bytes.size()) return std::nullopt;
    return bytes[address];
  }
};

// What a pointer's value is shown with: the text in memory behind a char pointer,
// the name of the routine or object it points at.
struct PointerTargets {
  MemoryView memory;
  const AddressSymbols& symbols;
};

std::string format_value(const VariableType& type, std::span<const std::uint8_t> bytes,
                         const PointerTargets& targets);

// Integer, boolean and enumeration types: the ones integer_value reads.
bool is_integer_type(const VariableType& type);

// The value of an integer, boolean or enumeration variable; nullopt for others.
std::optional<std::int64_t> integer_value(const VariableType& type, std::span<const std::uint8_t> bytes);

}  // namespace simboard
