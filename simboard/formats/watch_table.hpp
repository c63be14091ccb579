// Rows of name, type and value laid out in aligned columns, as a debugger's
// watch window shows variables.
#pragma once

#include <span>
#include <string>

namespace simboard {

struct WatchRow {
  std::string name;
  std::string type;
  std::string value;
};

// A heading row, then one line per row; the value column last, as it may be long.
std::string watch_table(std::span<const WatchRow> rows);

}  // namespace simboard
