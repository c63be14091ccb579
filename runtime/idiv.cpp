#include "aeabi.hpp"
#include "udivmod32.hpp"

std::int32_t __aeabi_idiv(std::int32_t n, std::int32_t d) {
  return static_cast<std::int32_t>(runtime::idivmod32(n, d).quot);
}
