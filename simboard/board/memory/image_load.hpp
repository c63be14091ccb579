// Loading an image into RAM: the whole RAM refilled with kFillPattern (so that a
// start-up's clearing shows), then each loadable segment's file bytes copied to
// the load address plus its address. The rest of a segment (.bss) keeps the pattern.
#pragma once

#include <cstdint>

#include "elf_image.hpp"
#include "ram.hpp"

namespace simboard {

void load_image(Ram& ram, const ElfImage& image, std::uint32_t load);
// Whether load_image would change a byte of [begin, end) of RAM as it is now.
bool load_changes(const Ram& ram, const ElfImage& image, std::uint32_t load, std::uint32_t begin, std::uint32_t end);

}  // namespace simboard
