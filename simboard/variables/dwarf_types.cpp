/*
 * Decodes type entries into the VariableType tree that value formatting walks. target_type follows
 * an entry's DW_AT_type, type answers from the cache or calls describe, and describe picks a
 * decoder by tag. Arrays, records, typedefs and qualifiers call target_type again, so decoding
 * recurses down to the base types. Pointers do not, which is what ends the recursion for a record
 * that points to itself. A part that cannot be shown throws and abandons the whole type around it.
 */
#include "dwarf_types.hpp"

#include <fmt/format.h>

#include <memory>

#include "dwarf_die.hpp"
#include "dwarf_type_name.hpp"

namespace simboard::dwarf {

namespace {

// Typedefs and qualifiers are peeled off first, so a pointer to const char counts, and so does one
// to a typedef of unsigned char.
bool is_character(Dwarf_Die type) {
  Dwarf_Die peeled;
  if (dwarf_peel_type(&type, &peeled) != 0 || dwarf_tag(&peeled) != DW_TAG_base_type) return false;
  const auto encoding = unsigned_attribute(peeled, DW_AT_encoding);
  return dwarf_bytesize(&peeled) == 1 && (encoding == DW_ATE_signed_char || encoding == DW_ATE_unsigned_char);
}

// An enumerator's value: DW_FORM_sdata is signed; the data forms are plain bits.
std::int64_t enumerator_value(Dwarf_Die& enumerator) {
  Dwarf_Attribute attribute;
  if (!dwarf_attr(&enumerator, DW_AT_const_value, &attribute))
    throw UnsupportedType("an enumerator without a value");
  // The form decides the sign: -1 stored as sdata comes back as -1, while the byte 0xff stored as
  // data1 comes back as 255. An implicit constant is kept as a signed number in the abbreviation
  // table, so it is read like sdata.
  if (dwarf_whatform(&attribute) == DW_FORM_sdata || dwarf_whatform(&attribute) == DW_FORM_implicit_const) {
    Dwarf_Sword value = 0;
    dwarf_formsdata(&attribute, &value);
    return value;
  }
  Dwarf_Word value = 0;
  dwarf_formudata(&attribute, &value);
  return static_cast<std::int64_t>(value);
}

}  // namespace

TypeRef TypeDecoder::type(Dwarf_Die die) {
  const Dwarf_Off key = dwarf_dieoffset(&die);
  if (const auto known = types_.find(key); known != types_.end()) return known->second;
  // The entry is stored only after describe returns, so a type that throws leaves nothing half
  // made in the cache. describe can add entries itself, so no iterator into types_ may be kept
  // across this call.
  auto made = std::make_shared<const VariableType>(describe(die));
  types_.emplace(key, made);
  return made;
}

TypeRef TypeDecoder::target_type(Dwarf_Die& die) {
  Dwarf_Attribute attribute;
  Dwarf_Die target;
  // A missing DW_AT_type means void, which has no bytes to show. A void pointer does not fail
  // here, because pointer_type never asks for its target this way.
  if (!dwarf_attr_integrate(&die, DW_AT_type, &attribute) || !dwarf_formref_die(&attribute, &target))
    throw UnsupportedType(fmt::format("'{}' has no size (void)", type_name(die)));
  return type(target);
}

VariableType TypeDecoder::describe(Dwarf_Die& die) {
  switch (dwarf_tag(&die)) {
    case DW_TAG_base_type: return base_type(die);
    case DW_TAG_typedef:
    case DW_TAG_const_type:
    case DW_TAG_volatile_type: {
      // The cached target is shared and const, so the new name is given to a copy.
      VariableType same = *target_type(die);  // same bytes, another name
      same.name = type_name(die);
      return same;
    }
    case DW_TAG_pointer_type: return pointer_type(die);
    case DW_TAG_array_type: return array_type(die);
    case DW_TAG_structure_type:
    case DW_TAG_class_type:
    case DW_TAG_union_type: return record_type(die);
    case DW_TAG_enumeration_type: return enumeration_type(die);
    default: throw UnsupportedType(fmt::format("type '{}' (DWARF tag 0x{:x})", type_name(die), dwarf_tag(&die)));
  }
}

VariableType TypeDecoder::base_type(Dwarf_Die& die) {
  VariableType t;
  t.name = type_name(die);
  t.size = static_cast<std::uint32_t>(dwarf_bytesize(&die));
  // An entry without an encoding counts as 0 and is refused by the default case. The character
  // encodings set their flag and then fall through to the plain integer kind.
  switch (unsigned_attribute(die, DW_AT_encoding).value_or(0)) {
    case DW_ATE_signed_char: t.character = true; [[fallthrough]];
    case DW_ATE_signed: t.kind = TypeKind::Signed; break;
    case DW_ATE_unsigned_char: t.character = true; [[fallthrough]];
    case DW_ATE_unsigned: t.kind = TypeKind::Unsigned; break;
    case DW_ATE_boolean: t.kind = TypeKind::Boolean; break;
    case DW_ATE_float:
      if (t.size != 4 && t.size != 8) throw UnsupportedType(fmt::format("{}-byte floating type '{}'", t.size, t.name));
      t.kind = TypeKind::Float;
      break;
    default: throw UnsupportedType(fmt::format("base type '{}'", t.name));
  }
  // dwarf_bytesize returns -1 when the size is missing; the cast above turns that into 0xffffffff,
  // so this check refuses it too.
  if (t.size < 1 || t.size > 8) throw UnsupportedType(fmt::format("{}-byte integer type '{}'", t.size, t.name));
  return t;
}

VariableType TypeDecoder::pointer_type(Dwarf_Die& die) {
  VariableType t;
  t.kind = TypeKind::Pointer;
  t.name = type_name(die);
  const int size = dwarf_bytesize(&die);
  // An entry that gives no size is taken as a 32-bit pointer.
  t.size = size > 0 ? static_cast<std::uint32_t>(size) : 4;
  Dwarf_Attribute attribute;
  Dwarf_Die pointee;
  // The pointee is only tested for being a character, never decoded. A list node holding a pointer
  // to its own type would otherwise call describe on itself without end, since it is not in the
  // cache until it is finished.
  t.points_to_character = dwarf_attr_integrate(&die, DW_AT_type, &attribute) &&
                          dwarf_formref_die(&attribute, &pointee) && is_character(pointee);
  return t;
}

VariableType TypeDecoder::array_type(Dwarf_Die& die) {
  VariableType t;
  t.kind = TypeKind::Array;
  t.name = type_name(die);
  t.element = target_type(die);
  // The product runs over the dimensions in 64 bits: for short [2][3] it goes 2, 4, 12 and extents
  // becomes 2, 3. A dimension of unknown bound makes the whole size 0.
  std::uint64_t size = t.element->size;
  for (Dwarf_Die& range : children(die)) {
    if (dwarf_tag(&range) != DW_TAG_subrange_type) continue;
    std::uint64_t extent = 0;  // an unknown bound: nothing to show
    if (const auto count = unsigned_attribute(range, DW_AT_count)) extent = *count;
    else if (const auto upper = signed_attribute(range, DW_AT_upper_bound))
      // GCC spells the bound of a zero-length array as -1 in the index type's width.
      extent = static_cast<std::uint32_t>(*upper + 1 - signed_attribute(range, DW_AT_lower_bound).value_or(0));
    t.extents.push_back(static_cast<std::uint32_t>(extent));
    size *= extent;
  }
  // Checked before narrowing: int [65536][65536] takes 2 to the power 34 bytes, which would become
  // 0 in 32 bits.
  if (size > 0xffffffffu) throw UnsupportedType(fmt::format("array type '{}' larger than memory", t.name));
  t.size = static_cast<std::uint32_t>(size);
  return t;
}

VariableType TypeDecoder::record_type(Dwarf_Die& die) {
  VariableType t;
  t.kind = TypeKind::Record;
  t.name = type_name(die);
  const int size = dwarf_bytesize(&die);
  // A record that is only declared has no size, and dwarf_bytesize reports -1 for it.
  if (size < 0) throw UnsupportedType(fmt::format("incomplete type '{}'", t.name));
  t.size = static_cast<std::uint32_t>(size);
  for (Dwarf_Die& child : children(die)) {
    if (dwarf_tag(&child) != DW_TAG_member || dwarf_hasattr(&child, DW_AT_declaration)) continue;  // static members
    Member m;
    m.name = string_attribute(child, DW_AT_name);
    m.type = target_type(child);
    std::uint64_t end_bit = 0;
    if (const auto bit_size = unsigned_attribute(child, DW_AT_bit_size)) {
      // This offset counts bits from the start of the record, so end_bit needs no byte offset on
      // this path.
      const auto offset = unsigned_attribute(child, DW_AT_data_bit_offset);
      if (!offset) throw UnsupportedType(fmt::format("bit-field '{}' of '{}' without DW_AT_data_bit_offset", m.name, t.name));
      m.bits = BitField{static_cast<std::uint32_t>(*offset), static_cast<std::uint32_t>(*bit_size)};
      if (m.bits->size == 0 || m.bits->size > 64)
        throw UnsupportedType(fmt::format("{}-bit bit-field '{}' of '{}'", m.bits->size, m.name, t.name));
      end_bit = std::uint64_t{m.bits->offset} + m.bits->size;
    } else {
      const auto location = unsigned_attribute(child, DW_AT_data_member_location);
      // An absent location means offset 0, as in a union, but one that is present and not a
      // constant must not be mistaken for that.
      if (!location && dwarf_hasattr(&child, DW_AT_data_member_location))
        throw UnsupportedType(fmt::format("member '{}' of '{}' placed by an expression", m.name, t.name));
      m.byte_offset = static_cast<std::uint32_t>(location.value_or(0));  // union members: none
      end_bit = (std::uint64_t{m.byte_offset} + m.type->size) * 8;
    }
    // Each accepted member ends within the record's own size. A 4-byte member at offset 6 of an
    // 8-byte record ends at bit 80, past 64, and the whole record is refused.
    if (end_bit > std::uint64_t{t.size} * 8)
      throw UnsupportedType(fmt::format("member '{}' lies outside its record '{}'", m.name, t.name));
    t.members.push_back(std::move(m));
  }
  return t;
}

VariableType TypeDecoder::enumeration_type(Dwarf_Die& die) {
  VariableType t;
  t.kind = TypeKind::Enumeration;
  t.name = type_name(die);
  const int size = dwarf_bytesize(&die);
  if (size < 1 || size > 8) throw UnsupportedType(fmt::format("enumeration '{}' of {} bytes", t.name, size));
  t.size = static_cast<std::uint32_t>(size);
  auto encoding = unsigned_attribute(die, DW_AT_encoding);
  if (!encoding) {  // producers that leave it out name the underlying type
    Dwarf_Attribute attribute;
    Dwarf_Die underlying;
    if (dwarf_attr(&die, DW_AT_type, &attribute) && dwarf_formref_die(&attribute, &underlying))
      encoding = unsigned_attribute(underlying, DW_AT_encoding);
  }
  // If neither entry gives an encoding, both comparisons are false and the enumeration counts as
  // unsigned.
  t.signed_enumeration = encoding == DW_ATE_signed || encoding == DW_ATE_signed_char;
  for (Dwarf_Die& child : children(die)) {
    if (dwarf_tag(&child) != DW_TAG_enumerator) continue;
    t.enumerators.push_back({std::string(string_attribute(child, DW_AT_name)), enumerator_value(child)});
  }
  return t;
}

}  // namespace simboard::dwarf
