#include "progress_line.hpp"

#include <fmt/format.h>

namespace simboard {

namespace {
constexpr std::uint64_t kEvery = 100;  // passes between redraws
}

void ProgressLine::update(std::uint64_t done) {
  if (!shown_ || (done % kEvery != 0 && done != total_)) return;
  out_ << fmt::format("\rpass {}/{}", done, total_) << std::flush;
  drawn_ = true;
}

void ProgressLine::finish() {
  if (!drawn_) return;
  out_ << "\r\x1b[K" << std::flush;  // back to the line's start, erase it
  drawn_ = false;
}

}  // namespace simboard
