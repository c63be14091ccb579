// The types of the image's variables as value formatting needs them, decoded from
// their debugging-information entries; each entry is decoded once.
#pragma once

#include <dwarf.h>
#include <elfutils/libdw.h>

#include <unordered_map>

#include "variable_type.hpp"

namespace simboard::dwarf {

class TypeDecoder {
 public:
  // The type an entry (a variable, a member, a typedef) refers to; throws
  // UnsupportedType for one that cannot be shown.
  TypeRef target_type(Dwarf_Die& die);

 private:
  TypeRef type(Dwarf_Die die);
  VariableType describe(Dwarf_Die& die);
  VariableType base_type(Dwarf_Die& die);
  VariableType pointer_type(Dwarf_Die& die);
  VariableType array_type(Dwarf_Die& die);
  VariableType record_type(Dwarf_Die& die);
  VariableType enumeration_type(Dwarf_Die& die);

  std::unordered_map<Dwarf_Off, TypeRef> types_;
};

}  // namespace simboard::dwarf
