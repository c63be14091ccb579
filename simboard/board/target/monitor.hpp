// The target's own `monitor` commands.
#pragma once

#include <string>
#include <string_view>

namespace simboard {

struct MonitorResult {
  bool ok;
  std::string text;  // to show; an error message when not ok
};

class MonitorCommands {
 public:
  virtual MonitorResult monitor(std::string_view command) = 0;

 protected:
  ~MonitorCommands() = default;
};

}  // namespace simboard
