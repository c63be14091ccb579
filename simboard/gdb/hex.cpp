/*
 * Converts between bytes or numbers and their text on the wire, in hex or as escaped binary. The
 * functions keep no state. Output uses lower-case digits and input takes either case. The parsers
 * read the whole text or return nullopt, so "12x" is refused rather than read as 0x12.
 */
#include "hex.hpp"

#include <array>
#include <charconv>

namespace simboard::gdb {

namespace {

constexpr char kDigits[] = "0123456789abcdef";
constexpr char kEscape = '}';

// The bytes with a meaning in framing: '#' ends a payload, '$' starts a packet, '*' marks a repeat
// and '}' is the escape itself.
bool needs_escape(std::uint8_t byte) {
  return byte == '#' || byte == '$' || byte == '}' || byte == '*';
}

void append_hex(std::string& out, std::uint8_t byte) {
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xf];
}

}  // namespace

std::optional<std::uint8_t> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

std::optional<std::uint32_t> parse_hex_u32(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    auto digit = hex_digit(c);
    if (!digit) return std::nullopt;
    value = value << 4 | *digit;
    // Tested after each digit, so value never passes 36 bits and cannot overflow, however long the
    // text is.
    if (value > 0xffff'ffffu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint64_t> parse_hex_u64(std::string_view text) {
  // 16 digits fill 64 bits exactly, so the shifts below lose nothing.
  if (text.empty() || text.size() > 16) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    const auto digit = hex_digit(c);
    if (!digit) return std::nullopt;
    value = value << 4 | *digit;
  }
  return value;
}

std::optional<std::vector<std::uint8_t>> decode_hex(std::string_view text) {
  // Empty text passes and gives no bytes, unlike in the number parsers.
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    auto high = hex_digit(text[i]);
    auto low = hex_digit(text[i + 1]);
    if (!high || !low) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(*high << 4 | *low));
  }
  return bytes;
}

std::string encode_hex(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto byte : bytes) append_hex(out, byte);
  return out;
}

std::string encode_hex(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) append_hex(out, static_cast<std::uint8_t>(c));
  return out;
}

std::string encode_hex_u32(std::uint32_t value) {
  std::string out;
  // Goes from the top byte down: 0x1234 gives "00001234".
  for (int shift = 24; shift >= 0; shift -= 8) append_hex(out, static_cast<std::uint8_t>(value >> shift));
  return out;
}

std::string hex_number(std::uint32_t value) {
  // Eight digits hold any 32-bit value, so to_chars() cannot run out of room. It writes no
  // terminator, so the end pointer sets the length.
  std::array<char, 8> digits;
  auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value, 16).ptr;
  return std::string(digits.data(), end);
}

std::string escape_binary(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (auto byte : bytes) {
    if (needs_escape(byte)) {
      out += kEscape;
      // '#' is 0x23 and goes out as 0x03; none of the four results is itself a special byte.
      out += static_cast<char>(byte ^ 0x20);
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

std::string escape_binary(std::string_view text) {
  return escape_binary(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::optional<std::vector<std::uint8_t>> unescape_binary(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte == kEscape) {
      // Moves on to the escaped byte, which the same XOR turns back into the original.
      if (++i == text.size()) return std::nullopt;
      byte = static_cast<std::uint8_t>(text[i]) ^ 0x20;
    }
    bytes.push_back(byte);
  }
  return bytes;
}

}  // namespace simboard::gdb
