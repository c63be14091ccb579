// Reading debugging-information entries through libdw, for the DWARF readers of
// this layer: an entry's children and attributes, and the errors for damaged
// information and for a type a watch window cannot show.
#pragma once

#include <dwarf.h>
#include <elfutils/libdw.h>

#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace simboard::dwarf {

// A type the watch window cannot show; becomes the user's error message.
struct UnsupportedType : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// libdw failed to read an entry: the debugging information is damaged.
struct Unreadable : std::runtime_error {
  Unreadable() : std::runtime_error(dwarf_errmsg(-1)) {}
};

inline std::vector<Dwarf_Die> children(Dwarf_Die& parent) {
  std::vector<Dwarf_Die> result;
  Dwarf_Die child;
  int status = dwarf_child(&parent, &child);
  for (; status == 0; status = dwarf_siblingof(&child, &child)) result.push_back(child);
  if (status < 0) throw Unreadable();
  return result;
}

inline std::optional<Dwarf_Word> unsigned_attribute(Dwarf_Die& die, unsigned name) {
  Dwarf_Attribute attribute;
  Dwarf_Word value = 0;
  if (!dwarf_attr_integrate(&die, name, &attribute) || dwarf_formudata(&attribute, &value) != 0) return std::nullopt;
  return value;
}

inline std::optional<Dwarf_Sword> signed_attribute(Dwarf_Die& die, unsigned name) {
  Dwarf_Attribute attribute;
  Dwarf_Sword value = 0;
  if (!dwarf_attr_integrate(&die, name, &attribute) || dwarf_formsdata(&attribute, &value) != 0) return std::nullopt;
  return value;
}

inline std::string_view string_attribute(Dwarf_Die& die, unsigned name) {
  Dwarf_Attribute attribute;
  if (!dwarf_attr_integrate(&die, name, &attribute)) return {};
  const char* text = dwarf_formstring(&attribute);
  if (!text) throw Unreadable();
  return text;
}

}  // namespace simboard::dwarf
