/*
 * Expands a printf format for arguments held as 64-bit words. One pass over the format copies
 * plain text, turns backslash escapes into characters with escape(), and splits each % directive
 * into its parts. convert() cuts the next argument down to the type the directive names and lets
 * the C library lay it out; for %s it first has target_string() fetch the text from the target's
 * memory. A directive that cannot be converted appears in the output as it was written.
 */
#include "agent_printf.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace simboard::gdb {

namespace {

constexpr std::size_t kMaxString = 1024;  // bytes of a %s argument read at most

// Appends the character meant by the backslash at `at` and returns how many format characters that
// used up. An unknown escape loses its backslash, and a lone backslash at the end of the format is
// kept.
std::string_view::size_type escape(std::string_view format, std::size_t at, std::string& out) {
  if (at + 1 >= format.size()) {
    out += '\\';
    return 1;
  }
  const char c = format[at + 1];
  constexpr std::string_view kFrom = "abfnrtv\\\"'";
  constexpr std::string_view kTo = "\a\b\f\n\r\t\v\\\"'";
  if (auto index = kFrom.find(c); index != std::string_view::npos) {
    out += kTo[index];
    return 2;
  }
  if (c >= '0' && c <= '7') {  // up to three octal digits
    // The length counts the backslash too: \101 ends with length 4 and value 65, an 'A'.
    std::size_t length = 1;
    unsigned value = 0;
    while (length <= 3 && at + length < format.size() && format[at + length] >= '0' && format[at + length] <= '7')
      value = value * 8 + static_cast<unsigned>(format[at + length++] - '0');
    out += static_cast<char>(value);
    return length;
  }
  out += c;
  return 2;
}

std::string target_string(std::uint64_t address, int precision, CoreView& memory) {
  std::string text;
  const std::size_t limit = precision >= 0 ? std::min<std::size_t>(static_cast<std::size_t>(precision), kMaxString)
                                           : kMaxString;
  // One byte at a time, so that text before an unreadable address is still returned. The 64-bit
  // counter can pass 0xffffffff and end the loop there; a 32-bit one would wrap to 0.
  for (std::uint64_t at = address; text.size() < limit && at <= 0xffffffffu; ++at) {
    std::array<std::uint8_t, 1> byte{};
    if (!memory.read_memory(static_cast<std::uint32_t>(at), byte) || byte[0] == 0) break;
    text += static_cast<char>(byte[0]);
  }
  return text;
}

// One conversion with its flags, width and precision, given to the C library with
// a length modifier of our choosing, so that the argument's type always matches.
std::optional<std::string> convert(std::string_view flags, std::string_view width, std::string_view precision, char conversion,
                    std::uint64_t argument, std::string_view length_modifier, CoreView& memory) {
  const std::string directive = fmt::format("%{}{}{}", flags, width, precision);
  std::array<char, 512> out{};
  int written = 0;
  switch (conversion) {
    case 'd': case 'i': {
      // Narrow types are sign-extended from their own width.
      std::int64_t value = static_cast<std::int64_t>(argument);
      // With no modifier 0xffffffff prints as -1, while ll keeps all 64 bits.
      if (length_modifier.empty()) value = static_cast<std::int32_t>(argument);
      if (length_modifier == "h") value = static_cast<std::int16_t>(argument);
      if (length_modifier == "hh") value = static_cast<std::int8_t>(argument);
      if (length_modifier == "l") value = static_cast<std::int32_t>(argument);  // long is 32 bits on the target
      written = std::snprintf(out.data(), out.size(), (directive + "lld").c_str(), static_cast<long long>(value));
      break;
    }
    case 'u': case 'x': case 'X': case 'o': {
      std::uint64_t value = argument;
      if (length_modifier.empty() || length_modifier == "l") value = static_cast<std::uint32_t>(argument);
      if (length_modifier == "h") value = static_cast<std::uint16_t>(argument);
      if (length_modifier == "hh") value = static_cast<std::uint8_t>(argument);
      written = std::snprintf(out.data(), out.size(), (directive + "ll" + conversion).c_str(),
                              static_cast<unsigned long long>(value));
      break;
    }
    case 'c':
      written = std::snprintf(out.data(), out.size(), (directive + "c").c_str(), static_cast<int>(argument & 0xff));
      break;
    case 'p':
      written = std::snprintf(out.data(), out.size(), (std::string("%") + std::string(flags) + std::string(width) +
                                                       "s").c_str(),
                              fmt::format("0x{:x}", static_cast<std::uint32_t>(argument)).c_str());
      break;
    case 's': {
      const int digits = precision.size() > 1 ? std::atoi(std::string(precision.substr(1)).c_str()) : -1;
      // A precision also bounds the read, so %.3s needs no closing zero in memory.
      const std::string text = target_string(argument, precision.empty() ? -1 : digits, memory);
      written = std::snprintf(out.data(), out.size(), (directive + "s").c_str(), text.c_str());
      break;
    }
    default: return std::nullopt;
  }
  if (written < 0) return std::nullopt;
  // snprintf returns the length the whole text would have had, so it is capped at the 511
  // characters that fit. Going by this length and not by the closing zero keeps the character of a
  // %c whose argument is 0.
  return std::string(out.data(), std::min<std::size_t>(static_cast<std::size_t>(written), out.size() - 1));
}

}  // namespace

std::string format_agent_printf(std::string_view format, std::span<const std::uint64_t> arguments,
                                CoreView& memory) {
  std::string out;
  std::size_t next_argument = 0;
  for (std::size_t at = 0; at < format.size();) {
    const char c = format[at];
    if (c == '\\') {
      at += escape(format, at, out);
      continue;
    }
    if (c != '%') {
      out += c;
      ++at;
      continue;
    }
    if (at + 1 < format.size() && format[at + 1] == '%') {
      out += '%';
      at += 2;
      continue;
    }
    // %[flags][width][.precision][length]conversion; no '*' widths (GDB passes none).
    std::size_t end = at + 1;
    // Each call moves `end` past what it matched, so the calls must follow the directive's own
    // order: %-5d gives "-", then "5", and leaves `end` on the d.
    auto span_of = [&](std::string_view chars) {
      const std::size_t begin = end;
      while (end < format.size() && chars.find(format[end]) != std::string_view::npos) ++end;
      return format.substr(begin, end - begin);
    };
    const auto flags = span_of("-+ #0");
    const auto width = span_of("0123456789");
    std::string_view precision;
    if (end < format.size() && format[end] == '.') {
      const std::size_t begin = end++;
      // Called only to move `end`; the view taken next includes the dot, as convert() expects.
      span_of("0123456789");
      precision = format.substr(begin, end - begin);
    }
    const auto length_modifier = span_of("hlLqjzt");
    const std::string_view whole = format.substr(at, std::min(end + 1, format.size()) - at);
    std::optional<std::string> text;
    // Width and precision may have three digits at most; the precision's limit is one higher
    // because it counts the dot.
    if (end < format.size() && next_argument < arguments.size() && width.size() < 4 && precision.size() < 5)
      text = convert(flags, width, precision, format[end], arguments[next_argument], length_modifier, memory);
    if (text) {
      out += *text;
      ++next_argument;
    } else {
      out += whole;  // not a conversion this can do
    }
    at = end + 1;
  }
  return out;
}

}  // namespace simboard::gdb
