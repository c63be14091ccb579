/*
 * Checks how the text of a packet is cut into a name and arguments, and how argument text becomes
 * fields, memory ranges, thread selectors and resume actions. Each parser is called directly on
 * literal text, so no target or connection is needed and the tests share no state. Malformed text
 * must give an empty optional, and the tests assert on that before they look at a result.
 */
#include "arguments.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "dispatch.hpp"

namespace simboard::gdb {
namespace {

// The separator stays at the front of the arguments. Comparing whole names keeps qCRC from being
// taken for qC, while m and H end after one letter without a separator.
TEST(PacketName, LongNamesEndAtTheirSeparator) {
  struct Row {
    std::string_view packet, name, args;
  };
  constexpr Row kRows[] = {
      {"qSupported:multiprocess+;swbreak+", "qSupported", ":multiprocess+;swbreak+"},
      {"qXfer:features:read:target.xml:0,ffb", "qXfer", ":features:read:target.xml:0,ffb"},
      {"vCont?", "vCont", "?"},
      {"vCont;s:1;c", "vCont", ";s:1;c"},
      {"qRcmd,6865", "qRcmd", ",6865"},
      {"qC", "qC", ""},
      {"qCRC:0,4", "qCRC", ":0,4"},  // not qC
      {"m1000,4", "m", "1000,4"},
      {"Hg0", "H", "g0"},
      {"?", "?", ""},
      {"", "", ""},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.packet);
    auto [name, args] = split_packet(row.packet);
    EXPECT_EQ(row.name, name);
    EXPECT_EQ(row.args, args);
  }
}

// The count is one more than the separators: "a::b:" has three colons and gives four fields, and
// empty text still gives one.
TEST(FieldsArgument, EveryFieldBetweenSeparatorsEmptyOnesToo) {
  struct Row {
    std::string_view text;
    std::vector<std::string_view> fields;
  };
  const Row kRows[] = {
      {"range:1000:2000", {"range", "1000", "2000"}},
      {"1", {"1"}},
      {"", {""}},
      {"a::b:", {"a", "", "b", ""}},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(row.fields, split_fields(row.text, ':'));
  }
}

// Plan: well formed, each half missing or bad, a value over 32 bits.
TEST(MemoryRangeArgument, ParsesAddressAndLength) {
  struct Row {
    std::string_view text;
    bool ok;
    std::uint32_t address, length;
  };
  constexpr Row kRows[] = {
      {"1000,4", true, 0x1000, 4},
      {"ffffffff,1", true, 0xffffffff, 1},
      {"0,0", true, 0, 0},
      {"1000", false, 0, 0},
      {",4", false, 0, 0},
      {"1000,", false, 0, 0},
      {"1000,4,5", false, 0, 0},
      {"100000000,1", false, 0, 0},
      {"10x0,4", false, 0, 0},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.text);
    auto range = parse_range(row.text);
    ASSERT_EQ(row.ok, range.has_value());
    if (!row.ok) continue;
    EXPECT_EQ(row.address, range->address);
    EXPECT_EQ(row.length, range->length);
  }
}

TEST(MemoryRangeArgument, EndMayTouchButNotPassTheTopOfTheAddressSpace) {
  EXPECT_TRUE(within_address_space({0xfffffffc, 4}));
  EXPECT_FALSE(within_address_space({0xfffffffc, 5}));
  // A 32-bit sum would wrap to 0xfffffffe here and seem to fit, so the check must not depend on
  // one.
  EXPECT_FALSE(within_address_space({0xffffffff, 0xffffffff}));
}

// Ids are hexadecimal, so "a" is thread 10. In the p form the thread part is required, and its
// process may be 1, 0 or -1.
TEST(ThreadArgument, AllAnyOneAndTheMultiprocessForm) {
  using K = ThreadSelector::Kind;
  struct Row {
    std::string_view text;
    bool ok;
    K kind;
    int thread;
  };
  constexpr Row kRows[] = {
      {"-1", true, K::All, 0},     {"0", true, K::Any, 0},     {"1", true, K::One, 1},
      {"a", true, K::One, 10},     {"p1.2", true, K::One, 2},  {"p-1.-1", true, K::All, 0},
      {"", false, K::Any, 0},      {"-2", false, K::Any, 0},   {"p1", false, K::Any, 0},
      {"10000", false, K::Any, 0},  // no core has such an id
      {"p0.0", true, K::Any, 0},    {"p1.-1", true, K::All, 0},
      {"p2.1", false, K::Any, 0},   // another process
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.text);
    auto selected = parse_thread(row.text);
    ASSERT_EQ(row.ok, selected.has_value());
    if (!row.ok) continue;
    EXPECT_EQ(row.kind, selected->kind);
    EXPECT_EQ(row.thread, selected->thread);
  }
}

TEST(VContArgument, ActionsWithAndWithoutThreads) {
  auto actions = parse_vcont(";s:1;C0b:2;c");
  ASSERT_TRUE(actions.has_value());
  ASSERT_EQ(3u, actions->size());
  EXPECT_EQ(ResumeMode::Step, (*actions)[0].mode);
  // Thread ids start at 1 but matches takes a core index from 0, so s:1 selects core 0.
  EXPECT_TRUE((*actions)[0].threads.matches(0));
  EXPECT_FALSE((*actions)[0].threads.matches(1));
  EXPECT_EQ(ResumeMode::Continue, (*actions)[1].mode);  // signals are dropped
  EXPECT_TRUE((*actions)[1].threads.matches(1));
  EXPECT_EQ(ResumeMode::Continue, (*actions)[2].mode);
  EXPECT_TRUE((*actions)[2].threads.matches(0) && (*actions)[2].threads.matches(1));

  auto stop = parse_vcont(";t:p1.2");  // non-stop's stop of one thread
  ASSERT_TRUE(stop.has_value());
  EXPECT_TRUE((*stop)[0].stop);
  EXPECT_EQ(ResumeMode::Stay, (*stop)[0].mode);
  EXPECT_TRUE((*stop)[0].threads.matches(1));

  // An action needs its leading semicolon, a signal exactly two hex digits, and a colon a valid
  // thread after it. One bad action refuses the whole text, as in ";s;".
  constexpr std::string_view kInvalid[] = {
      "", ";", "c", ";x", ";c:", ";c:zz", ";C", ";C0", ";S123", ";s;", ";t1", ";r1000,1004",
  };
  for (auto text : kInvalid) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_vcont(text).has_value());
  }
}

}  // namespace
}  // namespace simboard::gdb
