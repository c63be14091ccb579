// The name of a DWARF type as a C declaration spells it ("char *", "short [630]",
// "int (*)(void)"), the way a debugger's watch window shows it.
#pragma once

#include <elfutils/libdw.h>

#include <string>

namespace simboard {

std::string type_name(Dwarf_Die& type);

}  // namespace simboard
