#include "aeabi.hpp"
#include "f64_add_mags.hpp"
#include "f64_sub_mags.hpp"

using namespace runtime;

uint64_t __aeabi_dsub(uint64_t uiA, uint64_t uiB) {
  return signF64UI(uiA) == signF64UI(uiB) ? subMagsF64(uiA, uiB) : addMagsF64(uiA, uiB);
}
