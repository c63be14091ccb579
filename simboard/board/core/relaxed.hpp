// A value that one core's thread writes while another thread may read it: a
// deterministic board's checkpoint, taken on the core that hands the turn on,
// reads the other core's instruction time. Relaxed atomic loads and stores cost a
// plain move and make those reads defined.
#pragma once

#include <atomic>

namespace simboard {

template <typename T>
class Relaxed {
 public:
  explicit Relaxed(T value = T{}) : value_(value) {}
  Relaxed(const Relaxed& other) : value_(static_cast<T>(other)) {}
  Relaxed& operator=(const Relaxed& other) { return *this = static_cast<T>(other); }
  Relaxed& operator=(T value) {
    value_.store(value, std::memory_order_relaxed);
    return *this;
  }
  operator T() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<T> value_;
};

}  // namespace simboard
