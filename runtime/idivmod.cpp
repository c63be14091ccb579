#include "aeabi.hpp"
#include "udivmod32.hpp"

std::uint64_t __aeabi_idivmod(std::int32_t n, std::int32_t d) {
  const runtime::DivMod32 r = runtime::idivmod32(n, d);
  return static_cast<std::uint64_t>(r.quot) << 32 | r.rem;
}
