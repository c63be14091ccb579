// The type of a target variable as a watch window needs it: enough to decode the
// variable's bytes (big-endian) and to name its type. Built from the image's
// debugging information by dwarf_variables; read by value_format.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace simboard {

enum class TypeKind { Signed, Unsigned, Boolean, Float, Pointer, Array, Record, Enumeration };

struct VariableType;
using TypeRef = std::shared_ptr<const VariableType>;

// A bit-field: bits counted from the record's first byte, bit 0 being its most
// significant bit (big-endian numbering, as DWARF's DW_AT_data_bit_offset).
struct BitField {
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
};

struct Member {
  std::string name;             // empty for an anonymous record or union
  TypeRef type;
  std::uint32_t byte_offset = 0;
  std::optional<BitField> bits;  // set for a bit-field; byte_offset is then 0
};

struct Enumerator {
  std::string name;
  std::int64_t value = 0;
};

struct VariableType {
  TypeKind kind = TypeKind::Signed;
  std::string name;        // as a C declaration spells it: "short [630]", "char *"
  std::uint32_t size = 0;  // bytes
  bool character = false;  // Signed/Unsigned: a char type (arrays of it read as text)
  bool points_to_character = false;    // Pointer: the pointee is a char type
  TypeRef element;                     // Array
  std::vector<std::uint32_t> extents;  // Array: outermost first
  std::vector<Member> members;         // Record (a union too)
  std::vector<Enumerator> enumerators;  // Enumeration
  bool signed_enumeration = false;      // Enumeration
};

}  // namespace simboard
