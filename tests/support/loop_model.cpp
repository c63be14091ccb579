#include "loop_model.hpp"

namespace showcase_test {

void LoopModel::pass() {
  ++passes_;
  mcount_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(mcount_) + 1);  // wraps, as -fwrapv does
  // C's remainder takes the dividend's sign: while mcount is negative the sign stays 1.
  const std::int16_t sign = mcount_ % kPeriod < kPeriod / 2 ? 1 : -1;
  plot1_ = static_cast<std::int16_t>(plot1_ + sign * kIncrement);
  plot2_ = static_cast<std::int16_t>(sign * 25000);
  // func2: fstatic + 1, and mstatic1 = 12 + 10 * (fstatic + 2) added to it.
  fstatic_ = 11 * fstatic_ + 33;
}

}  // namespace showcase_test
