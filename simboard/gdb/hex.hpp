// Hex digits, numbers and byte strings as the remote protocol writes them, and the
// binary escaping of `X` data and qXfer replies.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace simboard::gdb {

std::optional<std::uint8_t> hex_digit(char c);

// A hex number of at least one digit that fits in 32 bits (leading zeros allowed).
std::optional<std::uint32_t> parse_hex_u32(std::string_view text);
// A hex number of one to 16 digits (leading zeros count against the width).
std::optional<std::uint64_t> parse_hex_u64(std::string_view text);

// "1a2b" -> {0x1a, 0x2b}; nullopt on an odd length or a non-hex character.
std::optional<std::vector<std::uint8_t>> decode_hex(std::string_view text);
std::string encode_hex(std::span<const std::uint8_t> bytes);
std::string encode_hex(std::string_view text);
std::string encode_hex_u32(std::uint32_t value);  // 8 digits, most significant first
std::string hex_number(std::uint32_t value);      // as few digits as it takes

// Escaping: '#', '$', '}' and '*' become '}' followed by the byte XOR 0x20.
std::string escape_binary(std::span<const std::uint8_t> bytes);
std::string escape_binary(std::string_view text);
// nullopt when the text ends in a lone '}'.
std::optional<std::vector<std::uint8_t>> unescape_binary(std::string_view text);

}  // namespace simboard::gdb
