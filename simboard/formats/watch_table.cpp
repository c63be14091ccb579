/*
 * Lays out the rows in two passes: the first finds the widest name and type, the second pads those
 * cells to match.
 */
#include "watch_table.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace simboard {

std::string watch_table(std::span<const WatchRow> rows) {
  const WatchRow heading{"name", "type", "value"};
  // Starting from the heading's own widths keeps it aligned over short rows.
  std::size_t name_width = heading.name.size();
  std::size_t type_width = heading.type.size();
  for (const WatchRow& r : rows) {
    name_width = std::max(name_width, r.name.size());
    type_width = std::max(type_width, r.type.size());
  }
  std::string out;
  auto line = [&](const WatchRow& r) {
    out += fmt::format("{:<{}}  {:<{}}  {}\n", r.name, name_width, r.type, type_width, r.value);
  };
  line(heading);
  for (const WatchRow& r : rows) line(r);
  return out;
}

}  // namespace simboard
