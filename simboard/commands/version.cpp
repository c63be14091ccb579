#include "version.hpp"

#include <fmt/format.h>
#include <unicorn/unicorn.h>

namespace simboard {

std::string version_text() {
  // The library's own version, not the header's: (major << 24) | (minor << 16) | (patch << 8) | extra.
  const unsigned int unicorn = uc_version(nullptr, nullptr);
  return fmt::format("simboard {} (Unicorn {}.{}.{})\n", SIMBOARD_VERSION, unicorn >> 24, (unicorn >> 16) & 0xff,
                     (unicorn >> 8) & 0xff);
}

}  // namespace simboard
