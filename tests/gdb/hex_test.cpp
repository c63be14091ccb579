/*
 * Checks the text conversions that the protocol code rests on: hex numbers, hex byte strings and
 * binary escaping. Most tests walk a table of inputs and expected optionals, where nullopt stands
 * for refused text, and trace the input so that a failure names its row. The escaping test instead
 * sends all 256 byte values out and back.
 */
#include "hex.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

namespace simboard::gdb {
namespace {

// Plan: empty, one digit, both cases, leading zeros, the 32-bit limit and one past
// it, and characters that are not hex digits.
TEST(HexNumber, ParsesOnlyWhatFitsIn32Bits) {
  struct Row {
    std::string_view text;
    std::optional<std::uint32_t> value;
  };
  // The last two rows are texts that strtoul would accept, with a sign or a leading space.
  // "100000000" is 2^32, one past the limit.
  constexpr Row kRows[] = {
      {"", std::nullopt},
      {"0", 0u},
      {"a", 0xau},
      {"DeadBeef", 0xdeadbeefu},
      {"0000000000001234", 0x1234u},  // leading zeros do not count against the width
      {"ffffffff", 0xffffffffu},
      {"100000000", std::nullopt},
      {"12g4", std::nullopt},
      {"-1", std::nullopt},
      {" 12", std::nullopt},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.text);
    // Compares optionals, so a refusal and a parsed 0 stay apart.
    EXPECT_EQ(row.value, parse_hex_u32(row.text));
  }
}

// Plan: the 64-bit limit, where leading zeros do count, and bad characters.
TEST(HexNumber, Parses64BitsOfAtMostSixteenDigits) {
  struct Row {
    std::string_view text;
    std::optional<std::uint64_t> value;
  };
  constexpr Row kRows[] = {
      {"", std::nullopt},
      {"100000000", 0x1'0000'0000u},
      {"ffffffffffffffff", 0xffff'ffff'ffff'ffffu},
      {"0ffffffffffffffff", std::nullopt},  // 17 digits, though the value fits
      {"-1", std::nullopt},
      {"12g4", std::nullopt},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(row.value, parse_hex_u64(row.text));
  }
}

TEST(HexBytes, DecodesPairsAndRejectsOddOrBadText) {
  struct Row {
    std::string_view text;
    std::optional<std::vector<std::uint8_t>> bytes;
  };
  // Empty text is valid and gives no bytes. "abc" fails on its odd length though its digits are
  // good, while "0x" has an even length and fails on the x.
  const Row kRows[] = {
      {"", std::vector<std::uint8_t>{}},
      {"00ff7F", std::vector<std::uint8_t>{0x00, 0xff, 0x7f}},
      {"abc", std::nullopt},
      {"0x", std::nullopt},
      {"zz", std::nullopt},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(row.bytes, decode_hex(row.text));
  }
}

TEST(HexBytes, EncodesLowerCaseTwoDigitsPerByte) {
  const std::vector<std::uint8_t> bytes{0x00, 0x0a, 0xff, 0x12};
  EXPECT_EQ("000aff12", encode_hex(bytes));
  EXPECT_EQ("4f4b0a", encode_hex(std::string_view("OK\n")));
  // The fixed-width form pads to eight digits; hex_number drops leading zeros but still gives one
  // digit for 0.
  EXPECT_EQ("0000abcd", encode_hex_u32(0xabcd));
  EXPECT_EQ("abcd", hex_number(0xabcd));
  EXPECT_EQ("0", hex_number(0));
}

// Every byte value survives escaping, and the four special bytes never appear bare.
TEST(BinaryEscape, RoundTripsEveryByteValue) {
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  std::string escaped = escape_binary(all);
  // One extra byte for each of the four escaped values: #, $, * and }.
  EXPECT_EQ(256u + 4u, escaped.size());
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    char c = escaped[i];
    // The byte after an escape is data, so it is skipped and not judged as a bare byte.
    if (c == '}') {
      ++i;
      continue;
    }
    EXPECT_TRUE(c != '#' && c != '$' && c != '*') << "bare byte " << int(c) << " at " << i;
  }
  EXPECT_EQ(all, unescape_binary(escaped));
}

TEST(BinaryEscape, UnescapesProtocolExamplesAndRejectsALoneEscape) {
  struct Row {
    std::string_view text;
    std::optional<std::vector<std::uint8_t>> bytes;
  };
  // The byte after } is the original XOR 0x20: 0x03 gives 0x23, which is #, and ] (0x5d) gives
  // 0x7d, which is } itself. A } at the end has nothing to decode and is refused.
  const Row kRows[] = {
      {"ab", std::vector<std::uint8_t>{'a', 'b'}},
      {"}\x03", std::vector<std::uint8_t>{'#'}},
      {"}\x04", std::vector<std::uint8_t>{'$'}},
      {"}]", std::vector<std::uint8_t>{'}'}},
      {"}\x0a", std::vector<std::uint8_t>{'*'}},
      {"a}", std::nullopt},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(row.bytes, unescape_binary(row.text));
  }
}

}  // namespace
}  // namespace simboard::gdb
