/*
 * Chooses which NaN operand survives and returns it with its quiet bit set.
 */
#include "f64.hpp"

namespace runtime {

std::uint64_t propagateNaNF64UI(std::uint64_t uiA, std::uint64_t uiB) {
  if (isSigNaNF64UI(uiA) || (isNaNF64UI(uiA) && !isSigNaNF64UI(uiB))) {
    return uiA | kQuietBitF64;
  }
  return uiB | kQuietBitF64;
}

}  // namespace runtime
