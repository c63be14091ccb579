/*
 * Compares integer order keys once the unordered test has excluded NaNs.
 */
#include "aeabi.hpp"
#include "f64_compare.hpp"

using namespace runtime;

int __aeabi_dcmpge(uint64_t uiA, uint64_t uiB) {
  return !unorderedF64(uiA, uiB) && orderKeyF64(uiA) >= orderKeyF64(uiB);
}
