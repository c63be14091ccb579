#include "image_load.hpp"

#include <algorithm>

namespace simboard {

void load_image(Ram& ram, const ElfImage& image, std::uint32_t load) {
  ram.fill(kFillPattern);
  for (const Segment& s : image.segments())
    std::copy(s.bytes.begin(), s.bytes.end(), ram.bytes(load + s.vaddr, s.bytes.size()).begin());
}

}  // namespace simboard
