#include "aeabi.hpp"
#include "f64_add_mags.hpp"
#include "f64_sub_mags.hpp"

using namespace runtime;

// The reference model of __aeabi_dsub in dadd_arm.S, which the image runs: built
// for the host, where the tests check it against the host FPU, and the target
// tests check the assembly against it.

uint64_t __aeabi_dsub(uint64_t uiA, uint64_t uiB) {
  return signF64UI(uiA) == signF64UI(uiB) ? subMagsF64(uiA, uiB) : addMagsF64(uiA, uiB);
}
