// The ARM core registers as GDB numbers them under our target description, and the
// one place where a register value turns into the target's byte order and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace simboard::gdb {

// r0..r15 are GDB registers 0..15; cpsr keeps the number 25 of GDB's legacy layout.
// The board numbers the same registers 0..16.
inline constexpr std::uint32_t kGdbCpsrNumber = 25;
inline constexpr std::uint32_t kGdbSpNumber = 13;
inline constexpr std::uint32_t kGdbLrNumber = 14;
inline constexpr std::uint32_t kGdbPcNumber = 15;
inline constexpr std::uint32_t kGdbFpNumber = 11;

std::optional<int> board_register(std::uint32_t gdb_number);

// A register in a `g`, `p` or stop-reply packet: 4 bytes in target order, as hex.
inline constexpr std::size_t kRegisterHexSize = 8;
std::string encode_register(std::uint32_t value);
std::optional<std::uint32_t> decode_register(std::string_view hex);  // exactly 8 digits

}  // namespace simboard::gdb
