// The ordering shared by the double comparisons.
#pragma once

#include <cstdint>

#include "f64.hpp"

namespace runtime {

// A double's pattern as a signed integer in the double's numeric order, both zeros
// mapping to 0. Meaningless for NaNs, which the comparisons screen first.
inline std::int64_t orderKeyF64(std::uint64_t a) {
  const auto magnitude = static_cast<std::int64_t>(a & 0x7FFFFFFFFFFFFFFF);
  return signF64UI(a) ? -magnitude : magnitude;
}

inline bool unorderedF64(std::uint64_t uiA, std::uint64_t uiB) { return isNaNF64UI(uiA) || isNaNF64UI(uiB); }

}  // namespace runtime
