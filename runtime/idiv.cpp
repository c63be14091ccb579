#include "aeabi.hpp"
#include "div32.hpp"

using namespace runtime;

int32_t __aeabi_idiv(int32_t n, int32_t d) {
  return static_cast<int32_t>(d == 0 ? idivByZero32(n) : idiv32(n, d));
}
