// Numbers and words as people type them on the command line and after `monitor`.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "text.hpp"

namespace {

using simboard::parse_number;
using simboard::words_of;

// Plan: decimal and hex (either prefix case), the bound itself and one past it,
// then what is not a number: empty, a bare prefix, signs, spaces, trailing text,
// digits of the wrong base, more than 64 bits.
TEST(TextTest, NumbersInDecimalOrHexWithinTheirBound) {
  struct Row {
    std::string_view text;
    std::uint64_t max;
    std::optional<std::uint64_t> value;
  };
  const Row kRows[] = {
      {"0", 10, 0},
      {"42", 100, 42},
      {"0x2a", 100, 42},
      {"0X2A", 100, 42},
      {"0xffffffff", 0xffffffff, 0xffffffff},
      {"0x100000000", 0xffffffff, std::nullopt},
      {"101", 100, std::nullopt},
      {"", 100, std::nullopt},
      {"0x", 100, std::nullopt},
      {"-1", 100, std::nullopt},
      {"+1", 100, std::nullopt},
      {" 1", 100, std::nullopt},
      {"1 ", 100, std::nullopt},
      {"12abc", 100, std::nullopt},
      {"1a", 100, std::nullopt},
      {"0xg", 100, std::nullopt},
      {"18446744073709551616", UINT64_MAX, std::nullopt},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(row.value, parse_number(row.text, row.max));
  }
}

TEST(TextTest, WordsApartAtRunsOfSpaces) {
  struct Row {
    std::string_view text;
    std::vector<std::string_view> words;
  };
  const Row kRows[] = {
      {"", {}},
      {"   ", {}},
      {"halt", {"halt"}},
      {"reg pc", {"reg", "pc"}},
      {"  mdw  0x20000   4 ", {"mdw", "0x20000", "4"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(row.words, words_of(row.text));
  }
}

}  // namespace
