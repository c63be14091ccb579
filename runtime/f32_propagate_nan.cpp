/*
 * Chooses the NaN result: a quiet first operand yields only to a signalling second.
 */
#include "f32.hpp"

namespace runtime {

std::uint32_t propagateNaNF32UI(std::uint32_t uiA, std::uint32_t uiB) {
  if (isSigNaNF32UI(uiA) || (isNaNF32UI(uiA) && !isSigNaNF32UI(uiB))) {
    return uiA | kQuietBitF32;
  }
  return uiB | kQuietBitF32;
}

}  // namespace runtime
