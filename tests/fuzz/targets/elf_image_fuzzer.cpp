// The image loader fed arbitrary files. Beyond the sanitizers' checks: a refusal is
// one line for the user, and an accepted image keeps the loader's promises.
#include <cstddef>
#include <cstdint>
#include <span>

#include "elf_image.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using simboard::fuzz::require;
  const auto image = simboard::ElfImage::parse(std::span(data, size));
  if (!image) {
    require(!image.error().empty() && image.error().find('\n') == std::string::npos, "an error is one line");
    return 0;
  }
  require(!image->segments().empty(), "an image has a loadable segment");
  for (const simboard::Segment& s : image->segments()) {
    require(s.bytes.size() <= s.memsz, "a segment's file part fits its memory size");
    require(std::uint64_t{s.vaddr} + s.memsz <= 0xffffffffu, "a segment stays inside the address space");
    require(image->end() >= s.vaddr + s.memsz, "end() lies past every segment");
  }
  return 0;
}
