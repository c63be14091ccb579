/*
 * Writes an image into RAM, or compares a range of RAM with what that writing would leave there,
 * run by run.
 */
#include "image_load.hpp"

#include <algorithm>

namespace simboard {

void load_image(Ram& ram, const ElfImage& image, std::uint32_t load) {
  ram.fill(kFillPattern);
  for (const Segment& s : image.segments())
    std::copy(s.bytes.begin(), s.bytes.end(), ram.bytes(load + s.vaddr, s.bytes.size()).begin());
}

bool load_changes(const Ram& ram, const ElfImage& image, std::uint32_t load, std::uint32_t begin, std::uint32_t end) {
  const auto now = ram.bytes(begin, end - begin);
  for (std::uint32_t at = begin; at < end;) {
    // The segment that holds `at`, or the pattern up to the next segment.
    std::uint32_t next = end;
    const Segment* holder = nullptr;
    for (const Segment& s : image.segments()) {
      // Only the file's bytes count as held; the rest of a segment must match the pattern. With
      // segments that overlap, the last holder wins, as in the copying.
      const std::uint64_t first = std::uint64_t{load} + s.vaddr, last = first + s.bytes.size();
      if (at >= first && at < last) holder = &s, next = static_cast<std::uint32_t>(std::min<std::uint64_t>(last, end));
      else if (first > at && first < next) next = static_cast<std::uint32_t>(first);
    }
    // For load 0x1000, a 0x20-byte segment at 0 and the range [0xff0, 0x1030), the runs end at
    // 0x1000, 0x1020 and 0x1030.
    const auto part = now.subspan(at - begin, next - at);
    const bool same = holder ? std::equal(part.begin(), part.end(), holder->bytes.begin() + (at - load - holder->vaddr))
                             : std::all_of(part.begin(), part.end(), [](std::uint8_t b) { return b == kFillPattern; });
    if (!same) return true;
    at = next;
  }
  return false;
}

}  // namespace simboard
