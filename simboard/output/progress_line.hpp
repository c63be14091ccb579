// "pass 1200/2000", rewritten in place on a terminal while the board runs, and
// erased when the run is over. Shown only when asked for (a terminal), so logs
// stay clean.
#pragma once

#include <cstdint>
#include <ostream>

namespace simboard {

class ProgressLine {
 public:
  ProgressLine(std::ostream& out, std::uint64_t total, bool shown) : out_(out), total_(total), shown_(shown) {}
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { finish(); }

  void update(std::uint64_t done);
  void finish();

 private:
  std::ostream& out_;
  std::uint64_t total_;
  bool shown_;
  bool drawn_ = false;
};

}  // namespace simboard
