// The VCD writer fed a sample at every pass, as a run feeds it: the changes of
// several signals merged in pass order, the first pass dumping every value, and
// the last pass stamped even when nothing changed there; identifier codes for any
// number of signals, and values as all the bits of their width.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "vcd_reader.hpp"
#include "vcd_writer.hpp"

namespace {

using simboard::Signal;
using Changes = std::map<std::uint64_t, std::map<std::string, std::uint64_t>>;

struct Change {
  std::uint64_t pass;
  std::int64_t value;  // from this pass until the next change
};

struct Traced {
  Signal signal;
  std::vector<Change> changes;
};

// The dump of the signals sampled at every pass from first to last (none when
// last < first), each holding the value of its latest change.
std::string dump_of(const std::vector<Traced>& traced, std::uint64_t first, std::uint64_t last) {
  std::vector<Signal> signals;
  for (const Traced& t : traced) signals.push_back(t.signal);
  std::string text;
  simboard::VcdWriter writer(signals, "showcase", [&](std::string_view part) { text += part; });
  std::vector<std::int64_t> values(traced.size());
  for (std::uint64_t pass = first; pass <= last && last >= first; ++pass) {
    for (std::size_t s = 0; s < traced.size(); ++s)
      for (const Change& c : traced[s].changes)
        if (c.pass <= pass) values[s] = c.value;
    writer.sample(pass, values);
  }
  writer.finish();
  return text;
}

struct Case {
  const char* what;
  std::vector<Traced> signals;
  std::uint64_t first, last;
  Changes expected;  // every time stamp, with the values that changed there
};

TEST(VcdDocument, WritesEachChangeOnceAtItsPass) {
  const Signal a{"a", "char", 8}, b{"b", "short int", 16};
  const Case cases[] = {
      {"one pass", {{a, {{4, 7}}}}, 4, 4, {{4, {{"a", 7}}}}},
      {"constant to the end", {{a, {{0, 3}}}}, 0, 1000, {{0, {{"a", 3}}}, {1000, {}}}},
      {"changes interleaved",
       {{a, {{0, 1}, {2, 2}, {9, 3}}}, {b, {{0, 5}, {1, 6}, {2, 7}}}},
       0, 9,
       {{0, {{"a", 1}, {"b", 5}}}, {1, {{"b", 6}}}, {2, {{"a", 2}, {"b", 7}}}, {9, {{"a", 3}}}}},
      {"a change back to the first value", {{a, {{0, 1}, {3, 2}, {5, 1}}}}, 0, 6,
       {{0, {{"a", 1}}}, {3, {{"a", 2}}}, {5, {{"a", 1}}}, {6, {}}}},
      {"no signals", {}, 0, 50, {{0, {}}, {50, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto dump = run_test::read_vcd(dump_of(c.signals, c.first, c.last));
    ASSERT_TRUE(dump.has_value());
    EXPECT_EQ(c.expected, dump->changes);
  }
}

TEST(VcdDocument, NothingSampledGivesDeclarationsOnly) {
  const auto dump = run_test::read_vcd(dump_of({{Signal{"a", "char", 8}, {}}}, 1, 0));
  ASSERT_TRUE(dump.has_value());
  EXPECT_EQ(1u, dump->variables.size());
  EXPECT_TRUE(dump->changes.empty());
}

// Identifier codes stay unique and printable past the 94 single characters.
TEST(VcdDocument, IdentifiersStayUniqueAndPrintablePast94Signals) {
  std::vector<Traced> traced;
  for (int i = 0; i < 200; ++i) traced.push_back({{"s" + std::to_string(i), "int", 32}, {{0, i}}});
  const std::string vcd = dump_of(traced, 0, 0);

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
    const std::string vcd = dump_of({{Signal{"v", "int", row.width}, {{0, row.value}}}}, 0, 0);
    EXPECT_NE(std::string::npos, vcd.find(fmt::format("\nb{} !\n", row.bits))) << vcd;
  }
}

}  // namespace
