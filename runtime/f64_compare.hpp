// The ordering shared by the double comparisons.
#pragma once

#include <stdint.h>

#include "f64.hpp"

namespace runtime {

// A double's pattern as a signed integer in the double's numeric order, both zeros
// mapping to 0. Meaningless for NaNs, which the comparisons screen first.
inline int64_t orderKeyF64(uint64_t a) {
  const auto magnitude = static_cast<int64_t>(a & 0x7FFFFFFFFFFFFFFF);
  return signF64UI(a) ? -magnitude : magnitude;
}

inline bool unorderedF64(uint64_t uiA, uint64_t uiB) { return isNaNF64UI(uiA) || isNaNF64UI(uiB); }

}  // namespace runtime
