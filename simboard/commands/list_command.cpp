/*
 * Prints a two-column table of names and types for the image's variables. The debug information
 * supplies the names, and each is then looked up against the ELF image. Rows are collected before
 * printing because the column width depends on the longest name.
 */
#include "list_command.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "dwarf_variables.hpp"
#include "elf_image.hpp"

namespace simboard {

int list_variables(const Command& command, std::ostream& out, std::ostream& err) {
  const auto image = ElfImage::read(command.image);
  if (!image) {
    err << "simboard: " << image.error() << '\n';
    return 1;
  }
  auto dwarf = DwarfVariables::open(command.image);
  if (!dwarf) {
    err << "simboard: " << dwarf.error() << '\n';
    return 1;
  }
  // A name find refuses (a frame or register local, a type it cannot show) is left out.
  std::vector<std::pair<std::string, std::string>> rows;
  for (const std::string& name : dwarf->names())
    if (const auto variable = dwarf->find(name, *image)) rows.emplace_back(name, variable->type->name);
  // Starts at the length of the heading "name"; a longest name of 6 characters puts the types at
  // column 8, after two spaces.
  std::size_t width = 4;
  for (const auto& [name, type] : rows) width = std::max(width, name.size());
  out << fmt::format("{:<{}}  {}\n", "name", width, "type");
  for (const auto& [name, type] : rows) out << fmt::format("{:<{}}  {}\n", name, width, type);
  return 0;
}

}  // namespace simboard
