// The VCD writer on traces kept as value changes: the changes of several signals
// merged in pass order, the first pass dumping every value, and the last pass
// stamped even when nothing changed there.
#include <gtest/gtest.h>

#include <map>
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

}  // namespace
