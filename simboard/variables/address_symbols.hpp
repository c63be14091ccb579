// The image's routines and objects by run address, to name what a pointer points
// at as GDB does: "0x20d88 <func3>", "0x20a14 <vtriplearray+4>".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "elf_image.hpp"

namespace simboard {

class AddressSymbols {
 public:
  AddressSymbols(const ElfImage& image, std::uint32_t load_offset);

  // The symbol whose extent holds address, with "+offset" past its start; C++
  // names demangled.
  std::optional<std::string> name_at(std::uint32_t address) const;

 private:
  struct Entry {
    std::uint32_t start = 0;
    std::uint32_t size = 0;
    std::string name;
  };
  std::vector<Entry> by_start_;
};

}  // namespace simboard
