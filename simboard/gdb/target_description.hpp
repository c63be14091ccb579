// The target description GDB reads through qXfer:features:read:target.xml.
#pragma once

#include <string_view>

namespace simboard::gdb {

// ARMv4T in ARM state: the core feature only (no FPA, no VFP). Byte order is not
// part of it: GDB takes that from the ELF file or `set endian big`.
std::string_view target_xml();

}  // namespace simboard::gdb
