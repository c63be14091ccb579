// The VCD writer on traces kept as value changes: the changes of several signals
// merged in pass order, the first pass dumping every value, and the last pass
// stamped even when nothing changed there; identifier codes for any number of
// signals, and values as all the bits of their width.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "vcd_reader.hpp"
#include "vcd_writer.hpp"

namespace {

using simboard::Signal;
using simboard::SignalTrace;
using Changes = std::map<std::uint64_t, std::map<std::string, std::uint64_t>>;

struct Case {
  const char* what;
  SignalTrace trace;
  Changes expected;  // every time stamp, with the values that changed there
};

TEST(VcdDocument, WritesEachChangeOnceAtItsPass) {
  const Case cases[] = {
      {"one pass", {simboard::SampledPasses{4, 4}, {Signal{"a", "char", 8, {{4, 7}}}}}, {{4, {{"a", 7}}}}},
      {"constant to the end",
       {simboard::SampledPasses{0, 1000}, {Signal{"a", "char", 8, {{0, 3}}}}},
       {{0, {{"a", 3}}}, {1000, {}}}},
      {"changes interleaved",
       {simboard::SampledPasses{0, 9},
        {Signal{"a", "char", 8, {{0, 1}, {2, 2}, {9, 3}}}, Signal{"b", "short int", 16, {{0, 5}, {1, 6}, {2, 7}}}}},
       {{0, {{"a", 1}, {"b", 5}}}, {1, {{"b", 6}}}, {2, {{"a", 2}, {"b", 7}}}, {9, {{"a", 3}}}}},
      {"no signals", {simboard::SampledPasses{0, 50}, {}}, {{0, {}}, {50, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto dump = run_test::read_vcd(simboard::vcd_document(c.trace, "showcase"));
    ASSERT_TRUE(dump.has_value());
    EXPECT_EQ(c.expected, dump->changes);
  }
}

TEST(VcdDocument, NothingSampledGivesDeclarationsOnly) {
  const SignalTrace trace{std::nullopt, {Signal{"a", "char", 8, {}}}};
  const auto dump = run_test::read_vcd(simboard::vcd_document(trace, "showcase"));
  ASSERT_TRUE(dump.has_value());
  EXPECT_EQ(1u, dump->variables.size());
  EXPECT_TRUE(dump->changes.empty());
}

// Identifier codes stay unique and printable past the 94 single characters.
TEST(VcdDocument, IdentifiersStayUniqueAndPrintablePast94Signals) {
  SignalTrace trace{simboard::SampledPasses{0, 0}, {}};
  for (int i = 0; i < 200; ++i) trace.signals.push_back({"s" + std::to_string(i), "int", 32, {{0, i}}});
  const std::string vcd = simboard::vcd_document(trace, "main");

  const std::regex var(R"(\$var integer 32 (\S+) s(\d+) \$end)");
  std::set<std::string> codes;
  for (auto it = std::sregex_iterator(vcd.begin(), vcd.end(), var); it != std::sregex_iterator(); ++it) {
    const std::string code = (*it)[1];
    const int index = std::stoi((*it)[2]);
    SCOPED_TRACE(index);
    EXPECT_EQ(index < 94 ? 1u : 2u, code.size());
    for (const char c : code) EXPECT_TRUE(c >= '!' && c <= '~') << c;
    EXPECT_TRUE(codes.insert(code).second) << code;
    // The first dump gives every signal its value under its own code.
    EXPECT_NE(std::string::npos, vcd.find(fmt::format(" {}\n", code)));
  }
  EXPECT_EQ(200u, codes.size());
}

// Values as the two's complement bits of their width, all of them.
struct WidthRow {
  std::int64_t value;
  std::uint32_t width;
  const char* bits;
};

// Plan: positive and negative values in their own widths, one bit, and both ends
// of 64 bits.
const WidthRow kWidths[] = {
    {5, 8, "00000101"},
    {-1, 8, "11111111"},
    {-15000, 16, "1100010101101000"},
    {1, 1, "1"},
    {std::numeric_limits<std::int64_t>::min(), 64, "1000000000000000000000000000000000000000000000000000000000000000"},
    {std::numeric_limits<std::int64_t>::max(), 64, "0111111111111111111111111111111111111111111111111111111111111111"},
};

TEST(VcdDocument, ValuesAreTheTwosComplementBitsOfTheirWidth) {
  for (const WidthRow& row : kWidths) {
    SCOPED_TRACE(row.bits);
    const SignalTrace trace{simboard::SampledPasses{0, 0}, {Signal{"v", "int", row.width, {{0, row.value}}}}};
    const std::string vcd = simboard::vcd_document(trace, "main");
    EXPECT_NE(std::string::npos, vcd.find(fmt::format("\nb{} !\n", row.bits))) << vcd;
  }
}

}  // namespace
