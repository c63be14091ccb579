/*
 * Finds a variable by qualified name in an image's DWARF data and returns its address and a
 * description of its type. open() puts the file and its libdw handle into a Session. find()
 * searches the units through look_up(), picks one matching entry, takes the address from its
 * location or the symbol table, and has the Session describe its type. Builders recurse through
 * target_type() and type(), which caches results by entry offset. UnsupportedType and Unreadable
 * are thrown inside and leave find() as error strings.
 */
#include "dwarf_variables.hpp"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <fcntl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>
#include <unordered_map>
#include <vector>

#include "dwarf_type_name.hpp"
#include "unique_fd.hpp"

namespace simboard {

namespace {

// A type the watch window cannot show; becomes the user's error message.
struct UnsupportedType : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// libdw failed to read an entry: the debugging information is damaged.
struct Unreadable : std::runtime_error {
  // -1 asks libdw for its latest error, so construct this before making another libdw call.
  Unreadable() : std::runtime_error(dwarf_errmsg(-1)) {}
};

struct DwarfEnd {
  void operator()(Dwarf* dwarf) const { dwarf_end(dwarf); }
};

// The libdw calls return 0 for an entry, a positive number when there are no more and a negative
// one on failure, so a childless parent gives an empty vector. The handles returned are usable
// while the Dwarf handle is open.
std::vector<Dwarf_Die> children(Dwarf_Die& parent) {
  std::vector<Dwarf_Die> result;
  Dwarf_Die child;
  int status = dwarf_child(&parent, &child);
  for (; status == 0; status = dwarf_siblingof(&child, &child)) result.push_back(child);
  if (status < 0) throw Unreadable();
  return result;
}

// nullopt means either a missing attribute or one whose form is not a constant; record_type tells
// the two apart with dwarf_hasattr. The _integrate lookup also follows DW_AT_abstract_origin and
// DW_AT_specification, so a definition inherits what its declaration states.
std::optional<Dwarf_Word> unsigned_attribute(Dwarf_Die& die, unsigned name) {
  Dwarf_Attribute attribute;
  Dwarf_Word value = 0;
  if (!dwarf_attr_integrate(&die, name, &attribute) || dwarf_formudata(&attribute, &value) != 0) return std::nullopt;
  return value;
}

std::optional<Dwarf_Sword> signed_attribute(Dwarf_Die& die, unsigned name) {
  Dwarf_Attribute attribute;
  Dwarf_Sword value = 0;
  if (!dwarf_attr_integrate(&die, name, &attribute) || dwarf_formsdata(&attribute, &value) != 0) return std::nullopt;
  return value;
}

// An unnamed entry gives an empty view; a name that is present but cannot be read throws. The text
// belongs to libdw, so the view must not outlive the Dwarf handle.
std::string_view string_attribute(Dwarf_Die& die, unsigned name) {
  Dwarf_Attribute attribute;
  if (!dwarf_attr_integrate(&die, name, &attribute)) return {};
  const char* text = dwarf_formstring(&attribute);
  if (!text) throw Unreadable();
  return text;
}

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
  // The form decides how the bits widen: -1 stored as sdata comes back as -1, while 0xff in a
  // one-byte data form comes back as 255.
  if (dwarf_whatform(&attribute) == DW_FORM_sdata || dwarf_whatform(&attribute) == DW_FORM_implicit_const) {
    Dwarf_Sword value = 0;
    dwarf_formsdata(&attribute, &value);
    return value;
  }
  Dwarf_Word value = 0;
  dwarf_formudata(&attribute, &value);
  return static_cast<std::int64_t>(value);
}

// The address of a variable located by a single DW_OP_addr.
std::optional<std::uint32_t> fixed_address(Dwarf_Die& variable) {
  // A static local passes this test too. A frame offset, a register, an empty expression or a
  // location list gives nullopt.
  Dwarf_Attribute attribute;
  Dwarf_Op* ops = nullptr;
  std::size_t count = 0;
  if (!dwarf_attr(&variable, DW_AT_location, &attribute) || dwarf_getlocation(&attribute, &ops, &count) != 0 ||
      count != 1 || ops[0].atom != DW_OP_addr)
    return std::nullopt;
  return static_cast<std::uint32_t>(ops[0].number);
}

// Variables named by `path` inside `scope`: the last component is the variable,
// the ones before it name the routines or namespaces around it. Lexical blocks
// are looked through.
void collect_variables(Dwarf_Die& scope, std::span<const std::string_view> path, std::vector<Dwarf_Die>& found) {
  // For run::count, the first component selects the routine run, and subspan(1) leaves count to
  // match among its variables. Routines and namespaces are entered only while more than one
  // component remains, so a bare count does not match the one inside run.
  for (Dwarf_Die& child : children(scope)) {
    const int tag = dwarf_tag(&child);
    if (tag == DW_TAG_lexical_block) {
      collect_variables(child, path, found);
    } else if (path.size() == 1) {
      if (tag == DW_TAG_variable && string_attribute(child, DW_AT_name) == path[0]) found.push_back(child);
    } else if ((tag == DW_TAG_subprogram || tag == DW_TAG_namespace) && string_attribute(child, DW_AT_name) == path[0]) {
      collect_variables(child, path.subspan(1), found);
    }
  }
}

// The qualified names of the variables in `scope` and in the routines and
// namespaces inside it, the ones in a routine's frame or registers too (find tells
// them apart).
void collect_names(Dwarf_Die& scope, const std::string& prefix, std::vector<std::string>& names) {
  for (Dwarf_Die& child : children(scope)) {
    const int tag = dwarf_tag(&child);
    const std::string_view name = string_attribute(child, DW_AT_name);
    if (tag == DW_TAG_lexical_block) {
      collect_names(child, prefix, names);
    } else if (tag == DW_TAG_variable && !name.empty()) {
      std::string qualified = prefix + std::string(name);
      // A declaration and its definition, or same-named statics in several units, give one name.
      if (std::ranges::find(names, qualified) == names.end()) names.push_back(std::move(qualified));
    } else if ((tag == DW_TAG_subprogram || tag == DW_TAG_namespace) && !name.empty()) {
      collect_names(child, prefix + std::string(name) + "::", names);
    }
  }
}

// a::b gives a and b, a plain name gives itself alone, and a:: ends in an empty part, which
// look_up rejects. The views point into the caller's text.
std::vector<std::string_view> split_scopes(std::string_view name) {
  std::vector<std::string_view> parts;
  for (std::size_t at = name.find("::"); at != std::string_view::npos; at = name.find("::")) {
    parts.push_back(name.substr(0, at));
    name.remove_prefix(at + 2);
  }
  parts.push_back(name);
  return parts;
}

}  // namespace

struct DwarfVariables::Session {
  Session(UniqueFd fd, std::unique_ptr<Dwarf, DwarfEnd> handle) : file(std::move(fd)), dwarf(std::move(handle)) {}

  UniqueFd file;  // outlives the handle that reads through it
  std::unique_ptr<Dwarf, DwarfEnd> dwarf;
  std::unordered_map<Dwarf_Off, TypeRef> types;

  TypeRef type(Dwarf_Die die);
  VariableType describe(Dwarf_Die& die);
  VariableType base_type(Dwarf_Die& die);
  VariableType pointer_type(Dwarf_Die& die);
  VariableType array_type(Dwarf_Die& die);
  VariableType record_type(Dwarf_Die& die);
  VariableType enumeration_type(Dwarf_Die& die);
  TypeRef target_type(Dwarf_Die& die);
};

TypeRef DwarfVariables::Session::type(Dwarf_Die die) {
  const Dwarf_Off key = dwarf_dieoffset(&die);
  if (const auto known = types.find(key); known != types.end()) return known->second;
  // The result is cached only after describe() succeeds, so a type that throws leaves no entry.
  // describe() may add nested types and rehash the map, so no iterator is kept across it.
  auto made = std::make_shared<const VariableType>(describe(die));
  types.emplace(key, made);
  return made;
}

// DWARF expresses void by leaving DW_AT_type out, so that is refused here. pointer_type reads the
// attribute itself and therefore accepts void pointers.
TypeRef DwarfVariables::Session::target_type(Dwarf_Die& die) {
  Dwarf_Attribute attribute;
  Dwarf_Die target;
  if (!dwarf_attr_integrate(&die, DW_AT_type, &attribute) || !dwarf_formref_die(&attribute, &target))
    throw UnsupportedType(fmt::format("'{}' has no size (void)", type_name(die)));
  return type(target);
}

VariableType DwarfVariables::Session::describe(Dwarf_Die& die) {
  switch (dwarf_tag(&die)) {
    case DW_TAG_base_type: return base_type(die);
    case DW_TAG_typedef:
    case DW_TAG_const_type:
    case DW_TAG_volatile_type: {
      // The cached target is shared and const, so it is copied before being renamed. A typedef of
      // const int passes through here twice before reaching base_type.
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

VariableType DwarfVariables::Session::base_type(Dwarf_Die& die) {
  VariableType t;
  t.name = type_name(die);
  // A missing size comes back as -1 and becomes 0xffffffff, which the size checks below refuse.
  t.size = static_cast<std::uint32_t>(dwarf_bytesize(&die));
  // A missing encoding becomes 0, which matches no case and is refused. The character encodings
  // set their flag and fall through, so a char is also an integer of its signedness.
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
  if (t.size < 1 || t.size > 8) throw UnsupportedType(fmt::format("{}-byte integer type '{}'", t.size, t.name));
  return t;
}

VariableType DwarfVariables::Session::pointer_type(Dwarf_Die& die) {
  VariableType t;
  t.kind = TypeKind::Pointer;
  t.name = type_name(die);
  const int size = dwarf_bytesize(&die);
  t.size = size > 0 ? static_cast<std::uint32_t>(size) : 4;
  // The pointee is only tested for being a character, not described. This ends the recursion for a
  // record that points to itself and lets pointers to incomplete types through.
  Dwarf_Attribute attribute;
  Dwarf_Die pointee;
  t.points_to_character = dwarf_attr_integrate(&die, DW_AT_type, &attribute) &&
                          dwarf_formref_die(&attribute, &pointee) && is_character(pointee);
  return t;
}

VariableType DwarfVariables::Session::array_type(Dwarf_Die& die) {
  VariableType t;
  t.kind = TypeKind::Array;
  t.name = type_name(die);
  t.element = target_type(die);
  // With a 4-byte int, int[3][4] is one entry with two subranges: extents become 3 and 4, and size
  // goes 4, 12, 48.
  std::uint64_t size = t.element->size;
  for (Dwarf_Die& range : children(die)) {
    if (dwarf_tag(&range) != DW_TAG_subrange_type) continue;
    std::uint64_t extent = 0;  // an unknown bound: nothing to show
    // An explicit count wins over the bounds. An upper bound of 9 with no lower bound gives 9 + 1
    // - 0 = 10. A bound of -1 gives 0 even if read as 0xffffffff, because the sum is cut to 32
    // bits.
    if (const auto count = unsigned_attribute(range, DW_AT_count)) extent = *count;
    else if (const auto upper = signed_attribute(range, DW_AT_upper_bound))
      // GCC spells the bound of a zero-length array as -1 in the index type's width.
      extent = static_cast<std::uint32_t>(*upper + 1 - signed_attribute(range, DW_AT_lower_bound).value_or(0));
    t.extents.push_back(static_cast<std::uint32_t>(extent));
    size *= extent;
  }
  if (size > 0xffffffffu) throw UnsupportedType(fmt::format("array type '{}' larger than memory", t.name));
  t.size = static_cast<std::uint32_t>(size);
  return t;
}

VariableType DwarfVariables::Session::record_type(Dwarf_Die& die) {
  VariableType t;
  t.kind = TypeKind::Record;
  t.name = type_name(die);
  const int size = dwarf_bytesize(&die);
  // A record that is only declared has no byte size, which shows as -1; an empty record of size 0
  // is accepted.
  if (size < 0) throw UnsupportedType(fmt::format("incomplete type '{}'", t.name));
  t.size = static_cast<std::uint32_t>(size);
  for (Dwarf_Die& child : children(die)) {
    if (dwarf_tag(&child) != DW_TAG_member || dwarf_hasattr(&child, DW_AT_declaration)) continue;  // static members
    Member m;
    m.name = string_attribute(child, DW_AT_name);
    m.type = target_type(child);
    std::uint64_t end_bit = 0;
    // The bit offset counts from the start of the record: offset 13 and size 3 give end_bit 16,
    // which fits a 2-byte record but not a 1-byte one.
    if (const auto bit_size = unsigned_attribute(child, DW_AT_bit_size)) {
      const auto offset = unsigned_attribute(child, DW_AT_data_bit_offset);
      // Defaulting to 0 here, as plain members do, would show another field's bits.
      if (!offset) throw UnsupportedType(fmt::format("bit-field '{}' of '{}' without DW_AT_data_bit_offset", m.name, t.name));
      m.bits = BitField{static_cast<std::uint32_t>(*offset), static_cast<std::uint32_t>(*bit_size)};
      if (m.bits->size == 0 || m.bits->size > 64)
        throw UnsupportedType(fmt::format("{}-bit bit-field '{}' of '{}'", m.bits->size, m.name, t.name));
      end_bit = std::uint64_t{m.bits->offset} + m.bits->size;
    } else {
      const auto location = unsigned_attribute(child, DW_AT_data_member_location);
      if (!location && dwarf_hasattr(&child, DW_AT_data_member_location))
        throw UnsupportedType(fmt::format("member '{}' of '{}' placed by an expression", m.name, t.name));
      m.byte_offset = static_cast<std::uint32_t>(location.value_or(0));  // union members: none
      // Widening to 64 bits first keeps the multiplication from wrapping. A 4-byte member at
      // offset 4 ends at bit 64, the limit of an 8-byte record.
      end_bit = (std::uint64_t{m.byte_offset} + m.type->size) * 8;
    }
    if (end_bit > std::uint64_t{t.size} * 8)
      throw UnsupportedType(fmt::format("member '{}' lies outside its record '{}'", m.name, t.name));
    t.members.push_back(std::move(m));
  }
  return t;
}

VariableType DwarfVariables::Session::enumeration_type(Dwarf_Die& die) {
  VariableType t;
  t.kind = TypeKind::Enumeration;
  t.name = type_name(die);
  const int size = dwarf_bytesize(&die);
  // Also catches an enumeration that is only declared, whose size comes back as -1.
  if (size < 1 || size > 8) throw UnsupportedType(fmt::format("enumeration '{}' of {} bytes", t.name, size));
  t.size = static_cast<std::uint32_t>(size);
  auto encoding = unsigned_attribute(die, DW_AT_encoding);
  if (!encoding) {  // producers that leave it out name the underlying type
    Dwarf_Attribute attribute;
    Dwarf_Die underlying;
    if (dwarf_attr(&die, DW_AT_type, &attribute) && dwarf_formref_die(&attribute, &underlying))
      encoding = unsigned_attribute(underlying, DW_AT_encoding);
  }
  // With no encoding from either place, both comparisons are false and the enumeration counts as
  // unsigned.
  t.signed_enumeration = encoding == DW_ATE_signed || encoding == DW_ATE_signed_char;
  for (Dwarf_Die& child : children(die)) {
    if (dwarf_tag(&child) != DW_TAG_enumerator) continue;
    t.enumerators.push_back({std::string(string_attribute(child, DW_AT_name)), enumerator_value(child)});
  }
  return t;
}

DwarfVariables::DwarfVariables(std::unique_ptr<Session> session) : session_(std::move(session)) {}
// Defaulted here because unique_ptr needs the complete Session to delete it. A moved-from object
// has no session, so only assign to it or destroy it.
DwarfVariables::DwarfVariables(DwarfVariables&&) noexcept = default;
DwarfVariables& DwarfVariables::operator=(DwarfVariables&&) noexcept = default;
DwarfVariables::~DwarfVariables() = default;

std::expected<DwarfVariables, std::string> DwarfVariables::open(const std::filesystem::path& image) {
  UniqueFd file(::open(image.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) return std::unexpected(fmt::format("{}: {}", image.string(), std::strerror(errno)));
  // dwarf_begin does not take ownership of the descriptor, so Session must keep both.
  std::unique_ptr<Dwarf, DwarfEnd> handle(dwarf_begin(file.get(), DWARF_C_READ));
  if (!handle)
    return std::unexpected(fmt::format("{}: no debugging information ({})", image.string(), dwarf_errmsg(-1)));
  return DwarfVariables(std::make_unique<Session>(std::move(file), std::move(handle)));
}

std::expected<DebugVariable, std::string> DwarfVariables::find(std::string_view qualified_name,
                                                               const ElfImage& symbols) {
  try {
    return look_up(qualified_name, symbols);
  } catch (const Unreadable& e) {
    return std::unexpected(
        fmt::format("the debugging information is unreadable ({}): cannot look up '{}'", e.what(), qualified_name));
  }
}

std::expected<DebugVariable, std::string> DwarfVariables::look_up(std::string_view qualified_name,
                                                                  const ElfImage& symbols) {
  const auto path = split_scopes(qualified_name);
  // An empty component would match unnamed entries, whose name reads as empty.
  if (std::ranges::any_of(path, &std::string_view::empty))
    return std::unexpected(fmt::format("'{}' is not a variable name", qualified_name));

  std::vector<Dwarf_Die> found;
  Dwarf_CU* unit = nullptr;
  Dwarf_Die unit_die;
  int status = 0;
  // The search goes on after a match, since a declaration may sit in an earlier unit than its
  // definition. A null unit starts the walk.
  while ((status = dwarf_get_units(session_->dwarf.get(), unit, &unit, nullptr, nullptr, &unit_die, nullptr)) == 0)
    collect_variables(unit_die, path, found);
  if (status < 0) throw Unreadable();
  // Damage libdw does not notice (names turned empty, say) still loses a variable
  // that the symbol table has.
  if (found.empty() && symbols.symbol(qualified_name))
    return std::unexpected(fmt::format(
        "'{}' is in the symbol table but not in the debugging information, which is unreadable or incomplete",
        qualified_name));
  if (found.empty()) return std::unexpected(fmt::format("no variable '{}' in the image", qualified_name));

  // The definition wins over declarations; a declaration alone has its storage
  // elsewhere (in a unit without debugging information) and its name in the symbols.
  const auto defined = std::ranges::find_if(found, [](Dwarf_Die& d) { return dwarf_hasattr(&d, DW_AT_location); });
  // Among several definitions, such as file statics sharing a name, the first in unit order is
  // taken.
  Dwarf_Die& die = defined != found.end() ? *defined : found.front();
  std::optional<std::uint32_t> address;
  if (defined != found.end()) {
    address = fixed_address(die);
    if (!address)
      return std::unexpected(fmt::format("'{}' has no fixed address (a local in a frame or a register)", qualified_name));
  } else {
    // The symbol table holds C++ names mangled, as DW_AT_linkage_name gives them; a C variable has
    // none and is looked up by its last component.
    std::string_view symbol = string_attribute(die, DW_AT_linkage_name);
    if (symbol.empty()) symbol = path.back();
    const auto entry = symbols.symbol(symbol);
    if (!entry) return std::unexpected(fmt::format("'{}' is declared but has no storage in the image", qualified_name));
    address = entry->value;
  }
  // Types are built only here, so UnsupportedType is caught here; an Unreadable thrown inside
  // passes on to find().
  try {
    return DebugVariable{std::string(qualified_name), *address, session_->target_type(die)};
  } catch (const UnsupportedType& e) {
    return std::unexpected(fmt::format("'{}' cannot be shown: {}", qualified_name, e.what()));
  }
}

// Names come in unit order, spelled as find() takes them.
std::vector<std::string> DwarfVariables::names() {
  std::vector<std::string> names;
  Dwarf_CU* unit = nullptr;
  Dwarf_Die unit_die;
  while (dwarf_get_units(session_->dwarf.get(), unit, &unit, nullptr, nullptr, &unit_die, nullptr) == 0)
    collect_names(unit_die, "", names);
  return names;
}

}  // namespace simboard
