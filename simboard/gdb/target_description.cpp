/*
 * Builds the XML that tells GDB the register layout from the kRegisters table, once on first use,
 * and hands out views of that one text, which stay valid until the program ends.
 */
#include "target_description.hpp"

#include <string>

#include "registers.hpp"

namespace simboard::gdb {

namespace {

std::string register_element(const RegisterName& r, bool numbered) {
  std::string element = "    <reg name=\"" + std::string(r.name) + "\" bitsize=\"32\"";
  if (!r.type.empty()) element += " type=\"" + std::string(r.type) + "\"";
  if (numbered) element += " regnum=\"" + std::to_string(r.gdb_number) + "\"";
  return element + "/>\n";
}

// A register whose number does not follow the one before says it.
std::string build_target_xml() {
  std::string xml =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n"
      "<target version=\"1.0\">\n"
      "  <architecture>arm</architecture>\n"
      "  <feature name=\"org.gnu.gdb.arm.core\">\n";
  std::uint32_t next = 0;
  for (const RegisterName& r : kRegisters) {
    // GDB numbers a register one above its predecessor unless regnum is given. After number 15, a
    // 16 needs none, but a 25 must state it.
    xml += register_element(r, r.gdb_number != next);
    next = r.gdb_number + 1;
  }
  return xml + "  </feature>\n</target>\n";
}

}  // namespace

std::string_view target_xml() {
  static const std::string xml = build_target_xml();
  return xml;
}

}  // namespace simboard::gdb
