/*
 * Spells a DWARF type as a C declaration without a name. The walk follows DW_AT_type from the
 * outermost type to the base type and carries a declarator string that gains stars, brackets and
 * parameter lists on the way. Records, enumerations and named types end the walk by putting their
 * own name in front of that string. Parameter lists start a fresh walk for each parameter.
 */
#include "dwarf_type_name.hpp"

#include <dwarf.h>
#include <fmt/format.h>

#include <optional>
#include <string_view>

namespace simboard {

namespace {

// DWARF has no entry for void and leaves DW_AT_type out instead, so nullopt is spelled as void by
// the caller.
std::optional<Dwarf_Die> referenced_type(Dwarf_Die& die) {
  Dwarf_Attribute attribute;
  Dwarf_Die target;
  if (!dwarf_attr_integrate(&die, DW_AT_type, &attribute) || !dwarf_formref_die(&attribute, &target))
    return std::nullopt;
  return target;
}

std::string joined(std::string_view base, std::string_view declarator) {
  return declarator.empty() ? std::string(base) : fmt::format("{} {}", base, declarator);
}

// No DWARF tag is 0, so a void target matches none of the tags it is compared with.
int tag_of(std::optional<Dwarf_Die>& die) { return die ? dwarf_tag(&*die) : 0; }

// Decides only whether the keyword is written. A unit that cannot be found or has a language code
// not listed here gets the bare name, as C++ does.
bool in_c_unit(Dwarf_Die& die) {
  Dwarf_Die unit;
  if (dwarf_diecu(&die, &unit, nullptr, nullptr) == nullptr) return false;
  switch (dwarf_srclang(&unit)) {
    case DW_LANG_C89:
    case DW_LANG_C:
    case DW_LANG_C99:
    case DW_LANG_C11: return true;
    default: return false;
  }
}

// A record, union or enumeration as the language of its unit spells it: `struct
// bfield` in C, `bfield` in C++.
std::string tagged(Dwarf_Die& die, std::string_view keyword, std::string_view name, const std::string& declarator) {
  if (name.empty()) return joined(fmt::format("{} {{...}}", keyword), declarator);
  return joined(in_c_unit(die) ? fmt::format("{} {}", keyword, name) : std::string(name), declarator);
}

std::string spelled(std::optional<Dwarf_Die> die, const std::string& declarator);

// No parameters give "(void)", and a variadic routine gives "(const char *, ...)". A lone
// DW_TAG_unspecified_parameters gives "(...)".
std::string parameter_list(Dwarf_Die& routine) {
  std::string list;
  Dwarf_Die child;
  if (dwarf_child(&routine, &child) == 0) {
    do {
      if (dwarf_tag(&child) == DW_TAG_formal_parameter) {
        if (!list.empty()) list += ", ";
        list += spelled(referenced_type(child), "");
      } else if (dwarf_tag(&child) == DW_TAG_unspecified_parameters) {
        list += list.empty() ? "..." : ", ...";
      }
    } while (dwarf_siblingof(&child, &child) == 0);
  }
  return fmt::format("({})", list.empty() ? "void" : list);
}

std::string array_bounds(Dwarf_Die& array) {
  std::string bounds;
  Dwarf_Die child;
  if (dwarf_child(&array, &child) != 0) return "[]";
  do {
    // In a do-while, continue jumps to the condition, so the step to the next sibling still
    // happens.
    if (dwarf_tag(&child) != DW_TAG_subrange_type) continue;
    Dwarf_Attribute attribute;
    Dwarf_Word count = 0;
    Dwarf_Sword upper = 0;
    // Each dimension is a subrange child, so a 2 by 3 array gives "[2][3]" in one call. An upper
    // bound of 629 gives "[630]"; one of -1 gives "[0]", also when it was read as 0xffffffff,
    // because the cast keeps 32 bits.
    if (dwarf_attr(&child, DW_AT_count, &attribute) && dwarf_formudata(&attribute, &count) == 0)
      bounds += fmt::format("[{}]", count);
    else if (dwarf_attr(&child, DW_AT_upper_bound, &attribute) && dwarf_formsdata(&attribute, &upper) == 0)
      bounds += fmt::format("[{}]", static_cast<std::uint32_t>(upper + 1));
    else
      bounds += "[]";
  } while (dwarf_siblingof(&child, &child) == 0);
  return bounds;
}

// C declarators read inside out: the declarator grows around the name's place
// while the walk goes from the outer type to the base type.
std::string spelled(std::optional<Dwarf_Die> die, const std::string& declarator) {
  if (!die) return joined("void", declarator);
  const char* own_name = dwarf_diename(&*die);
  const std::string_view name = own_name ? own_name : "";
  switch (dwarf_tag(&*die)) {
    case DW_TAG_pointer_type: {
      auto target = referenced_type(*die);
      const int target_tag = tag_of(target);
      // Brackets and parameter lists bind tighter than the star. A pointer to a routine must
      // become "(*)" before "(void)" is appended, giving "int (*)(void)"; without the parentheses
      // it would read as a routine returning a pointer.
      const bool wrap = target_tag == DW_TAG_array_type || target_tag == DW_TAG_subroutine_type;
      return spelled(target, wrap ? fmt::format("(*{})", declarator) : "*" + declarator);
    }
    case DW_TAG_const_type:
    case DW_TAG_volatile_type: {
      const std::string_view qualifier = dwarf_tag(&*die) == DW_TAG_const_type ? "const" : "volatile";
      auto target = referenced_type(*die);
      // A qualified pointer carries its qualifier to the right of the star: "const" goes into the
      // declarator, the pointer makes it "*const", and the result is "char *const". Put in front,
      // it would qualify the char instead.
      if (tag_of(target) == DW_TAG_pointer_type) return spelled(target, joined(qualifier, declarator));
      // A qualified array is an array of qualified elements, which may say so already.
      const std::string inner = spelled(target, declarator);
      if (inner.starts_with(fmt::format("{} ", qualifier))) return inner;
      return fmt::format("{} {}", qualifier, inner);
    }
    // The bounds go after what is already there: an array of four char pointers passes "[4]" on
    // and ends as "char *[4]".
    case DW_TAG_array_type: return spelled(referenced_type(*die), declarator + array_bounds(*die));
    case DW_TAG_subroutine_type: return spelled(referenced_type(*die), declarator + parameter_list(*die));
    case DW_TAG_structure_type:
    case DW_TAG_class_type: return tagged(*die, "struct", name, declarator);
    case DW_TAG_union_type: return tagged(*die, "union", name, declarator);
    case DW_TAG_enumeration_type: return tagged(*die, "enum", name, declarator);
    // Typedefs end here too, under their own name and without being followed.
    default: return joined(name.empty() ? "?" : name, declarator);
  }
}

}  // namespace

std::string type_name(Dwarf_Die& type) { return spelled(type, ""); }

}  // namespace simboard
