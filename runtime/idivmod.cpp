#include "aeabi.hpp"
#include "udivmod32.hpp"

uint64_t __aeabi_idivmod(int32_t n, int32_t d) {
  const runtime::DivMod32 r = runtime::idivmod32(n, d);
  return static_cast<uint64_t>(r.quot) << 32 | r.rem;
}
