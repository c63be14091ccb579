/*
 * Turns a variable's raw big-endian bytes into watch-window text. format_value picks the form by
 * the type's kind: arrays and records cut their bytes into slices and come back to it for the
 * parts, while integers, booleans and enumerations end in format_integer. Pointers alone use the
 * targets themselves, for a symbol's name and the text behind a char pointer. integer_value shares
 * integer_of with the formatter, so both take the same sign and width for a variable.
 */
#include "value_format.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <vector>

#include "byte_order.hpp"

namespace simboard {

namespace {

constexpr std::size_t kRepeatThreshold = 10;  // runs this long collapse, as in GDB
constexpr std::size_t kStringLimit = 200;     // bytes followed behind a char pointer

// Needs a width of at least 1 and no bits set above it. Flipping the sign bit and then subtracting
// it carries the sign upwards: 0xf0 in 8 bits becomes 0x70, and less 0x80 that is -16.
std::int64_t sign_extended(std::uint64_t bits, std::uint32_t width) {
  if (width >= 64) return static_cast<std::int64_t>(bits);
  const std::uint64_t sign = std::uint64_t{1} << (width - 1);
  return static_cast<std::int64_t>((bits ^ sign) - sign);
}

// Bits [offset, offset + size) of `bytes`, bit 0 the most significant of byte 0.
std::uint64_t bit_range(std::span<const std::uint8_t> bytes, BitField field) {
  std::uint64_t value = 0;
  // Bits are taken one at a time because a field may cross bytes: offset 6, size 4 over 0x01 0x80
  // collects 0, 1, 1, 0 and gives 6.
  for (std::uint32_t bit = field.offset; bit < field.offset + field.size; ++bit)
    value = (value << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1u);
  return value;
}

std::string escaped(std::uint8_t c, char quote) {
  switch (c) {
    case '\n': return "\\n";
    case '\t': return "\\t";
    case '\\': return "\\\\";
    default:
      if (c == quote) return fmt::format("\\{}", quote);
      if (c >= 0x20 && c < 0x7f) return std::string(1, static_cast<char>(c));
      // Padded to three digits so that a digit following in the text cannot be read as part of the
      // escape.
      return fmt::format("\\{:03o}", c);
  }
}

// Text in double quotes; the zero bytes that end it are left out.
std::string quoted(std::span<const std::uint8_t> text) {
  while (!text.empty() && text.back() == 0) text = text.first(text.size() - 1);
  std::string out = "\"";
  for (std::uint8_t c : text) out += escaped(c, '"');
  return out + '"';
}

// An integer-like value of `width` bits, as held in `bits`.
std::int64_t integer_of(const VariableType& type, std::uint64_t bits, std::uint32_t width) {
  const bool is_signed = type.kind == TypeKind::Signed || (type.kind == TypeKind::Enumeration && type.signed_enumeration);
  return is_signed ? sign_extended(bits, width) : static_cast<std::int64_t>(bits);
}

std::string format_integer(const VariableType& type, std::uint64_t bits, std::uint32_t width) {
  const std::int64_t value = integer_of(type, bits, width);
  switch (type.kind) {
    case TypeKind::Boolean: return bits != 0 ? "true" : "false";
    case TypeKind::Enumeration: {
      // Compared in the enumeration's width: an enumerator's constant may be
      // recorded sign-extended or as plain bits.
      const std::uint64_t mask = width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
      // The first match wins when two enumerators share a value. In 8 bits, a constant kept as -1
      // and one kept as 255 both match the byte 0xff.
      const auto match = std::ranges::find_if(type.enumerators, [&](const Enumerator& e) {
        return (static_cast<std::uint64_t>(e.value) & mask) == (bits & mask);
      });
      return match != type.enumerators.end() ? match->name : fmt::format("{}", value);
    }
    default:
      // The number follows the type's sign but the character is the raw byte, so a signed char
      // 0xff reads -1 '\377'.
      if (type.character) return fmt::format("{} '{}'", value, escaped(static_cast<std::uint8_t>(bits), '\''));
      return fmt::format("{}", value);
  }
}

std::string text_at(MemoryView memory, std::uint32_t address) {
  std::vector<std::uint8_t> text;
  // The 64-bit counter cannot wrap to address 0 after 0xffffffff; it runs off the end of the
  // memory view instead, where byte_at gives nullopt.
  for (std::uint64_t at = address; text.size() < kStringLimit; ++at) {
    const auto c = memory.byte_at(at);
    if (!c) return text.empty() ? "<unreadable>" : quoted(text) + "...";
    if (*c == 0) return quoted(text);
    text.push_back(*c);
  }
  return quoted(text) + "...";
}

std::string joined_with_repeats(const std::vector<std::string>& elements) {
  std::string out = "{";
  for (std::size_t i = 0; i < elements.size();) {
    // Elements are compared as formatted text. Ten zeros give {0 <repeats 10 times>}, nine are
    // written out: a short run moves on by one element and is counted again, still below the
    // threshold.
    std::size_t run = 1;
    while (i + run < elements.size() && elements[i + run] == elements[i]) ++run;
    if (i > 0) out += ", ";
    if (run >= kRepeatThreshold) {
      out += fmt::format("{} <repeats {} times>", elements[i], run);
      i += run;
    } else {
      out += elements[i];
      ++i;
    }
  }
  return out + "}";
}

std::string format_dimensions(const VariableType& element, std::span<const std::uint32_t> extents,
                              std::span<const std::uint8_t> bytes, const PointerTargets& targets) {
  if (extents.size() == 1 && element.character && element.size == 1) return quoted(bytes.first(extents[0]));
  // One step in this dimension spans everything inside it: 2-byte elements with extents {2, 3}
  // give a stride of 6, so the rows start at bytes 0 and 6.
  std::size_t stride = element.size;
  for (std::uint32_t extent : extents.subspan(1)) stride *= extent;
  std::vector<std::string> elements;
  for (std::size_t i = 0; i < extents[0]; ++i) {
    const auto part = bytes.subspan(i * stride, stride);
    elements.push_back(extents.size() > 1 ? format_dimensions(element, extents.subspan(1), part, targets)
                                          : format_value(element, part, targets));
  }
  return joined_with_repeats(elements);
}

std::string format_record(const VariableType& type, std::span<const std::uint8_t> bytes, const PointerTargets& targets) {
  std::string out = "{";
  for (const Member& m : type.members) {
    if (out.size() > 1) out += ", ";
    if (!m.name.empty()) out += m.name + " = ";
    // A bit-field gets the whole record's bytes, since its offset counts from the record's first
    // byte, and its own size as width, so the sign is taken from the field's top bit.
    out += m.bits ? format_integer(*m.type, bit_range(bytes, *m.bits), m.bits->size)
                  : format_value(*m.type, bytes.subspan(m.byte_offset, m.type->size), targets);
  }
  return out + "}";
}

}  // namespace

std::string format_value(const VariableType& type, std::span<const std::uint8_t> bytes, const PointerTargets& targets) {
  switch (type.kind) {
    case TypeKind::Float:
      if (type.size == 4) return fmt::format("{}", std::bit_cast<float>(static_cast<std::uint32_t>(load_be(bytes))));
      return fmt::format("{}", std::bit_cast<double>(load_be(bytes)));
    case TypeKind::Pointer: {
      const auto address = static_cast<std::uint32_t>(load_be(bytes));
      if (address == 0) return "0x0";
      std::string out = fmt::format("0x{:x}", address);
      if (const auto name = targets.symbols.name_at(address)) out += fmt::format(" <{}>", *name);
      if (type.points_to_character) out += " " + text_at(targets.memory, address);
      return out;
    }
    case TypeKind::Array:
      // format_dimensions reads extents[0] unchecked, so an array without dimensions must end
      // here.
      if (type.extents.empty() || type.size == 0) return "{}";
      return format_dimensions(*type.element, type.extents, bytes, targets);
    case TypeKind::Record: return format_record(type, bytes, targets);
    default: return format_integer(type, load_be(bytes), type.size * 8);
  }
}

bool is_integer_type(const VariableType& type) {
  return type.kind == TypeKind::Signed || type.kind == TypeKind::Unsigned || type.kind == TypeKind::Boolean ||
         type.kind == TypeKind::Enumeration;
}

std::optional<std::int64_t> integer_value(const VariableType& type, std::span<const std::uint8_t> bytes) {
  if (!is_integer_type(type)) return std::nullopt;
  return integer_of(type, load_be(bytes), type.size * 8);
}

}  // namespace simboard
