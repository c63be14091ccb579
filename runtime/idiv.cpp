#include "aeabi.hpp"
#include "udivmod32.hpp"

int32_t __aeabi_idiv(int32_t n, int32_t d) {
  return static_cast<int32_t>(runtime::idivmod32(n, d).quot);
}
