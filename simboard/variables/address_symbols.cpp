#include "address_symbols.hpp"

#include <cxxabi.h>
#include <elf.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace simboard {

namespace {

std::string demangled(const std::string& name) {
  if (!name.starts_with("_Z")) return name;
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> plain(
      abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), &std::free);
  return status == 0 && plain ? std::string(plain.get()) : name;
}

}  // namespace

AddressSymbols::AddressSymbols(const ElfImage& image, std::uint32_t load_offset) {
  for (const auto& [name, symbol] : image.symbols())
    if ((symbol.type == STT_FUNC || symbol.type == STT_OBJECT) && symbol.size > 0)
      by_start_.push_back({symbol.value + load_offset, symbol.size, demangled(name)});
  std::ranges::sort(by_start_, [](const Entry& a, const Entry& b) {
    return a.start != b.start ? a.start < b.start : a.name > b.name;  // one order for aliases
  });
}

// The image's routines and objects do not overlap: only the last one starting at or
// below the address can hold it.
std::optional<std::string> AddressSymbols::name_at(std::uint32_t address) const {
  const auto after = std::ranges::upper_bound(by_start_, address, {}, &Entry::start);
  if (after == by_start_.begin()) return std::nullopt;
  const Entry& entry = *std::prev(after);
  if (address - entry.start >= entry.size) return std::nullopt;
  if (address == entry.start) return entry.name;
  return fmt::format("{}+{}", entry.name, address - entry.start);
}

}  // namespace simboard
