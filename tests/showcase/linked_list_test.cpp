// The doubly linked weekday chain of ast and pLinkedListBuf: built by a call of
// init_linked_list and as the loop leaves it, walked both ways at the load offset.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "routine_calls.hpp"

namespace {

using namespace showcase_test;
using simboard::StopKind;

constexpr std::uint32_t kRecordSize = 20;
constexpr std::uint32_t kWord = 0, kCount = 4, kLeft = 8, kRight = 12, kBits = 16;
constexpr const char* kNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday"};

class LinkedListTest : public BootedBoardTest {
 protected:
  std::uint32_t ast() { return b().address_of("ast"); }
  std::uint32_t node(std::uint32_t i) { return b().address_of("pLinkedListBuf") + kRecordSize * i; }
  std::uint32_t member(std::uint32_t record, std::uint32_t offset) { return b().ram().read32(record + offset); }
  std::string text_at(std::uint32_t address) {
    std::string s;
    for (std::uint8_t c; (c = b().ram().read8(address)) != 0; ++address) s += static_cast<char>(c);
    return s;
  }

  // The chain as init_linked_list leaves it, with the head's count given (main
  // changes it after the call).
  void expect_chain(std::int32_t head_count) {
    EXPECT_EQ(0u, member(ast(), kWord));
    EXPECT_EQ(head_count, static_cast<std::int32_t>(member(ast(), kCount)));
    EXPECT_EQ(0u, member(ast(), kRight));
    const std::uint32_t text = address_of(b(), "init_linked_list::text");
    // Forward from the head: nodes 0 to 4, then null.
    std::vector<std::uint32_t> forward;
    for (std::uint32_t at = member(ast(), kLeft); at != 0 && forward.size() < 6; at = member(at, kLeft))
      forward.push_back(at);
    ASSERT_EQ(5u, forward.size());
    for (std::uint32_t i = 0; i < 5; ++i) {
      SCOPED_TRACE(kNames[i]);
      EXPECT_EQ(node(i), forward[i]);
      EXPECT_EQ(i, member(node(i), kCount));
      EXPECT_EQ(b().ram().read32(text + 4 * i), member(node(i), kWord));  // the table's string, no copy
      EXPECT_EQ(kNames[i], text_at(member(node(i), kWord)));
    }
    // Back from the last node: nodes 3 to 0, the head, then null.
    std::vector<std::uint32_t> backward;
    for (std::uint32_t at = member(node(4), kRight); at != 0 && backward.size() < 6; at = member(at, kRight))
      backward.push_back(at);
    EXPECT_EQ((std::vector<std::uint32_t>{node(3), node(2), node(1), node(0), ast()}), backward);
  }
};

TEST_F(LinkedListTest, BuildsTheChainFromZeroedRecords) {
  call(b(), "init_linked_list");
  expect_chain(0);
}

// Every link, position and name a debugger overwrote is restored; the bit-field
// words, bits of no member included, keep what they held.
TEST_F(LinkedListTest, RestoresOverwrittenMembersAndKeepsTheBitFieldWords) {
  call(b(), "init_linked_list");
  std::array<std::uint32_t, 6> records = {ast(), node(0), node(1), node(2), node(3), node(4)};
  for (std::uint32_t i = 0; i < records.size(); ++i) {
    for (const std::uint32_t offset : {kWord, kCount, kLeft, kRight}) b().ram().write32(records[i] + offset, 0xbadbad00 + i);
    b().ram().write32(records[i] + kBits, 0xc7000001 + i);
  }
  call(b(), "init_linked_list");
  expect_chain(0);
  for (std::uint32_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(0xc7000001 + i, member(records[i], kBits));
  }
}

// Plan: the first pass, and a later one (the chain is rebuilt from the head that
// func4 returned).
TEST_F(LinkedListTest, AfterLoopPasses) {
  for (const std::uint64_t passes : {1, 3}) {
    SCOPED_TRACE(passes);
    ASSERT_EQ(StopKind::Limit, b().run_passes(passes - b().probes().passes()).stop.kind);
    expect_chain(12346);
  }
}

}  // namespace
