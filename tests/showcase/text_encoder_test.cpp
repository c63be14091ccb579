// The text encoder called on texts the test writes into free RAM: the vowel
// substitution is one cycle of the five lower-case vowels, case is kept, every
// other byte stays, and the terminating zero bounds the walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "routine_calls.hpp"

namespace {

using namespace showcase_test;

constexpr std::string_view kVowels = "aeiou";

class TextEncoderTest : public BootedBoardTest {
 protected:
  void SetUp() override {
    BootedBoardTest::SetUp();
    text_ = b().scratch_address();
  }
  // The text at the scratch address, its zero, then a vowel that must stay untouched.
  void write_text(std::string_view text) {
    auto bytes = b().ram().bytes(text_, text.size() + 2);
    std::copy(text.begin(), text.end(), bytes.begin());
    bytes[text.size()] = 0;
    bytes[text.size() + 1] = 'a';
  }
  std::string read_text(std::size_t length) {
    const auto bytes = b().ram().bytes(text_, length);
    return {bytes.begin(), bytes.end()};
  }
  // Encodes the text in place `times` times and returns it, checking that encode
  // returns its argument and writes nothing past the zero.
  std::string encode(std::string_view text, int times) {
    write_text(text);
    for (int i = 0; i < times; ++i) EXPECT_EQ(text_, call(b(), "encode", {text_}).r0);
    EXPECT_EQ(0, b().ram().read8(text_ + static_cast<std::uint32_t>(text.size())));
    EXPECT_EQ('a', b().ram().read8(text_ + static_cast<std::uint32_t>(text.size()) + 1));
    return read_text(text.size());
  }
  char subst(unsigned char c) { return static_cast<char>(call(b(), "subst", {c}).r0); }

  std::uint32_t text_ = 0;
};

TEST_F(TextEncoderTest, SubstChangesOnlyLowerCaseVowels) {
  for (unsigned c = 0; c < 256; ++c) {
    if (kVowels.find(static_cast<char>(c)) != std::string_view::npos) continue;
    SCOPED_TRACE(c);
    EXPECT_EQ(static_cast<char>(c), subst(static_cast<unsigned char>(c)));
  }
}

TEST_F(TextEncoderTest, SubstIsOneCycleThroughAllFiveVowels) {
  std::string visited;
  char c = 'a';
  for (int step = 0; step < 5; ++step) {
    visited += c;
    c = subst(static_cast<unsigned char>(c));
    ASSERT_NE(std::string_view::npos, kVowels.find(c)) << "not a vowel: " << int{c};
  }
  EXPECT_EQ('a', c);
  std::sort(visited.begin(), visited.end());
  EXPECT_EQ(kVowels, visited);
}

TEST_F(TextEncoderTest, UpperCaseVowelsFollowTheirLowerCaseForm) {
  for (const char vowel : kVowels) {
    SCOPED_TRACE(vowel);
    const char upper = static_cast<char>(vowel - 0x20);
    EXPECT_EQ(std::string(1, static_cast<char>(subst(static_cast<unsigned char>(vowel)) - 0x20)),
              encode(std::string(1, upper), 1));
    EXPECT_EQ(std::string(1, subst(static_cast<unsigned char>(vowel))), encode(std::string(1, vowel), 1));
  }
}

struct UnchangedRow {
  const char* what;
  std::string text;
};

std::string bytes_from(unsigned first, unsigned last) {
  std::string s;
  for (unsigned c = first; c <= last; ++c) s += static_cast<char>(c);
  return s;
}

// Plan: the empty text; consonants of both cases; digits, punctuation and space;
// the bytes just outside the upper-case range (0x40, 0x5B) and the lower-case one
// (0x60, 0x7B); every byte with the top bit set.
const UnchangedRow kUnchanged[] = {
    {"empty", ""},
    {"consonants", "BCDFGHJKLMNPQRSTVWXYZ bcdfghjklmnpqrstvwxyz"},
    {"digits and punctuation", "0123456789 !\"#$%&'()*+,-./:;<=>?"},
    {"range edges", "\x40\x5b\x60\x7b"},
    {"top bit set", bytes_from(0x80, 0xff)},
};

TEST_F(TextEncoderTest, TextsWithoutVowelsStayUnchanged) {
  for (const UnchangedRow& row : kUnchanged) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.text, encode(row.text, 1));
  }
}

TEST_F(TextEncoderTest, EveryVowelChangesUntilTheFifthApplication) {
  const std::string text = "Babel Fish: AEIOU aeiou, Quux \x80\xe1!";
  for (int times = 1; times <= 4; ++times) {
    SCOPED_TRACE(times);
    const std::string encoded = encode(text, times);
    ASSERT_EQ(text.size(), encoded.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      SCOPED_TRACE(i);
      const char lower = static_cast<char>(text[i] >= 'A' && text[i] <= 'Z' ? text[i] + 0x20 : text[i]);
      if (kVowels.find(lower) == std::string_view::npos) {
        EXPECT_EQ(text[i], encoded[i]);
        continue;
      }
      EXPECT_NE(text[i], encoded[i]);
      const bool upper = text[i] < 'a';
      const std::string_view same_case = upper ? "AEIOU" : kVowels;
      EXPECT_NE(std::string_view::npos, same_case.find(encoded[i])) << "case or vowel lost";
    }
  }
  EXPECT_EQ(text, encode(text, 5));
}

}  // namespace
