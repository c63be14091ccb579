#include "aeabi.hpp"
#include "f64.hpp"

std::uint64_t __aeabi_dsub(std::uint64_t uiA, std::uint64_t uiB) {
  if (runtime::signF64UI(uiA) == runtime::signF64UI(uiB)) {
    return runtime::subMagsF64(uiA, uiB);
  }
  return runtime::addMagsF64(uiA, uiB);
}
