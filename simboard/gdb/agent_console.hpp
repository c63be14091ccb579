// Text that agent expressions print on the board (dynamic printf), from the
// cores' threads, until the server takes it to GDB's console or its own.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace simboard::gdb {

class AgentConsole {
 public:
  // Beyond this much waiting text, more is dropped (a client that never takes it).
  static constexpr std::size_t kLimit = 1 << 20;

  void print(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (waiting_.size() + text.size() <= kLimit) waiting_ += text;
  }
  std::string take() {
    std::lock_guard lock(mutex_);
    return std::exchange(waiting_, {});
  }

 private:
  std::mutex mutex_;
  std::string waiting_;
};

}  // namespace simboard::gdb
