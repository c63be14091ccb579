// The ELF symbol of a routine's static as GCC names it in C: the variable's own
// name, or that name with a numeric suffix (fstatic.7), since statics of several
// routines may share a name. GCC's ARM back end types the zero-initialised ones
// as no type at all (sized, but not STT_OBJECT).
#pragma once

#include <elf.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "elf_image.hpp"

namespace showcase_test {

// The one local data symbol so named; none when there is none or more than one.
inline std::optional<simboard::Symbol> routine_static_symbol(const simboard::ElfImage& image, std::string_view name) {
  std::optional<simboard::Symbol> found;
  for (const auto& [symbol, entry] : image.symbols()) {
    const std::string_view text = symbol;
    if (!text.starts_with(name) || entry.global || (entry.type != STT_OBJECT && entry.type != STT_NOTYPE)) continue;
    const std::string_view suffix = text.substr(name.size());
    const bool numbered = suffix.size() > 1 && suffix[0] == '.' &&
                          std::all_of(suffix.begin() + 1, suffix.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!suffix.empty() && !numbered) continue;
    if (found) return std::nullopt;
    found = entry;
  }
  return found;
}

}  // namespace showcase_test
