// The text a char pointer is shown with, read through a view of a few bytes of
// memory: where it ends, and what is shown when memory or the limit ends first.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "value_format.hpp"

namespace {

using simboard::TypeKind;
using simboard::VariableType;

struct TextRow {
  const char* name;
  std::uint32_t pointer;
  std::string shown;
};

TEST(ValueFormatTest, CharPointerText) {
  std::vector<std::uint8_t> memory(0x300, 'a');
  const std::string hello = "Hi \"there\"\n";
  std::copy(hello.begin(), hello.end(), memory.begin() + 0x10);
  memory[0x10 + hello.size()] = 0;
  memory[0x40] = 0;
  const TextRow rows[] = {
      {"ends at its zero byte", 0x10, R"(0x10 "Hi \"there\"\n")"},
      {"empty", 0x40, R"(0x40 "")"},
      {"runs off the end of memory", 0x2fe, R"(0x2fe "aa"...)"},
      {"outside memory", 0x1000, "0x1000 <unreadable>"},
      {"longer than the limit", 0x41, "0x41 \"" + std::string(200, 'a') + "\"..."},
      {"null", 0, "0x0"},
  };
  const simboard::AddressSymbols no_symbols(simboard::ElfImage{}, 0);
  const simboard::PointerTargets targets{simboard::MemoryView{memory}, no_symbols};
  const VariableType pointer{.kind = TypeKind::Pointer, .name = "char *", .size = 4, .points_to_character = true};
  for (const TextRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::array<std::uint8_t, 4> bytes = {0, 0, static_cast<std::uint8_t>(row.pointer >> 8),
                                               static_cast<std::uint8_t>(row.pointer)};
    EXPECT_EQ(row.shown, simboard::format_value(pointer, bytes, targets));
  }
}

}  // namespace
