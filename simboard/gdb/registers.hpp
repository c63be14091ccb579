// The ARM core registers as GDB names and numbers them: the one map that the target
// description, the register packets, agent expressions and the monitor's `reg` read,
// and the one place where a register value turns into the target's byte order and back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "run_control.hpp"

namespace simboard::gdb {

struct RegisterName {
  std::string_view name;     // exactly GDB's, or it falls back to its legacy layout
  std::uint32_t gdb_number;  // as the target description numbers it
  std::string_view type;     // in the target description; empty: the plain default
};

// In the board's order (kSpIndex, kPcIndex, kCpsrIndex...): r0..r15 are GDB
// registers 0..15; cpsr keeps the number 25 of GDB's legacy layout.
inline constexpr std::array<RegisterName, kRegisterCount> kRegisters = {{
    {"r0", 0, "uint32"},  {"r1", 1, "uint32"},   {"r2", 2, "uint32"},    {"r3", 3, "uint32"},
    {"r4", 4, "uint32"},  {"r5", 5, "uint32"},   {"r6", 6, "uint32"},    {"r7", 7, "uint32"},
    {"r8", 8, "uint32"},  {"r9", 9, "uint32"},   {"r10", 10, "uint32"},  {"r11", 11, "uint32"},
    {"r12", 12, "uint32"}, {"sp", 13, "data_ptr"}, {"lr", 14, ""},        {"pc", 15, "code_ptr"},
    {"cpsr", 25, ""},
}};
inline constexpr std::uint32_t kGdbSpNumber = kRegisters[kSpIndex].gdb_number;
inline constexpr std::uint32_t kGdbLrNumber = kRegisters[kLrIndex].gdb_number;
inline constexpr std::uint32_t kGdbPcNumber = kRegisters[kPcIndex].gdb_number;
inline constexpr std::uint32_t kGdbFpNumber = kRegisters[11].gdb_number;  // r11, the ARM frame pointer

// The board's index of GDB's register `gdb_number`, and of a register by name
// (also r13, r14 and r15 for sp, lr and pc).
std::optional<int> board_register(std::uint64_t gdb_number);
std::optional<int> register_named(std::string_view name);

// A register in a `g`, `p` or stop-reply packet: 4 bytes in target order, as hex.
inline constexpr std::size_t kRegisterHexSize = 8;
std::string encode_register(std::uint32_t value);
std::optional<std::uint32_t> decode_register(std::string_view hex);  // exactly 8 digits

}  // namespace simboard::gdb
