// The showcase variables as the image lays them out and the start-up leaves them
// when main begins: sizes, big-endian representation and initial values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "showcase_board.hpp"

namespace {

using namespace showcase_test;

struct Variable {
  const char* name;
  std::uint32_t size;
  std::vector<std::uint8_t> bytes;  // initial contents; empty for all zero
};

std::vector<std::uint8_t> text(std::string s) { return {s.begin(), s.end() + 1}; }

// Plan: every initialised variable with its exact bytes (the byte order shows in
// plot1, period, vint and the floating-point patterns), a sample of every kind of
// zero-initialised one, record, array and bit-field sizes, one-byte enumerations.
const Variable kVariables[] = {
    {"cstr1", 17, text("Constant String1")},
    {"defaultstring", 5, text("test")},
    {"period", 4, {0x00, 0x00, 0x03, 0xe8}},
    {"plot1", 2, {0xc5, 0x68}},  // -15000
    {"plot2", 2, {}},
    {"vfloat", 4, {0x3f, 0x80, 0x00, 0x00}},
    {"vdouble", 8, {0x3f, 0xf0, 0, 0, 0, 0, 0, 0}},
    {"vint", 4, {0, 0, 0, 1}},
    {"vdiarray", 5, text("abcd")},
    {"monHook", 4, {}},
    {"watchdogTrigger", 4, {}},
    {"func2::fstatic", 4, {0, 0, 0, 44}},
    {"func26::x1", 11, text("Babel Fish")},
    {"mstatic1", 4, {}},
    {"mstatic2", 4, {}},
    {"mcount", 4, {}},
    {"vtdef1", 4, {}},
    {"vtdef2", 20, {}},
    {"vstruct1", 8, {}},
    {"vchar", 1, {}},
    {"vshort", 2, {}},
    {"vlong", 4, {}},
    {"vuchar", 1, {}},
    {"vushort", 2, {}},
    {"vuint", 4, {}},
    {"vulong", 4, {}},
    {"vpchar", 4, {}},
    {"vppppulong", 4, {}},
    {"varray", 40, {}},
    {"vtarray", 40, {}},
    {"vdarray", 5, {}},
    {"vdblarray", 30, {}},
    {"vtriplearray", 24, {}},
    {"ast", 20, {}},
    {"pLinkedListBuf", 100, {}},
    {"stra1", 200, {}},
    {"stra2", 400, {}},
    {"aun", 24, {}},
    {"str2", 20, {}},
    {"str6", 16, {}},
    {"def", 8, {}},
    {"vunion", 8, {}},
    {"enumvar", 1, {}},  // one byte
    {"funcptr", 4, {}},
    {"vbfield", 24, {}},
    {"sinewave", 1260, {}},
    {"vshortrecord", 4, {}},
    {"datas", 4, {}},
    {"flags", 19, {}},
    {"func2::fstatic2", 4, {}},
    {"func9::stat1", 4, {}},
    {"func9::stat2", 4, {}},
    {"background::bcnt1", 4, {}},
    {"background::bcnt2", 4, {}},
};

TEST(ShowcaseDataTest, SizesAndContentsWhenMainBegins) {
  auto b = open_board(0x10004);
  boot_to_main(*b);
  for (const Variable& v : kVariables) {
    SCOPED_TRACE(v.name);
    const auto found = variable(*b, v.name);
    EXPECT_EQ(v.size, found.type->size);
    const auto bytes = b->ram().bytes(b->options().load_address + found.link_address, v.size);
    const std::vector<std::uint8_t> actual(bytes.begin(), bytes.end());
    const std::vector<std::uint8_t> expected = v.bytes.empty() ? std::vector<std::uint8_t>(v.size, 0) : v.bytes;
    EXPECT_EQ(expected, actual);
  }
}

TEST(ShowcaseDataTest, WeekdayNamesArePointersValidAtTheLoadAddress) {
  constexpr const char* kDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
  for (const std::uint32_t load : kLoadAddresses) {
    SCOPED_TRACE(load);
    auto b = open_board(load);
    boot_to_main(*b);
    const std::uint32_t table = address_of(*b, "init_linked_list::text");
    for (std::uint32_t i = 0; i < 7; ++i) {
      SCOPED_TRACE(kDays[i]);
      const std::uint32_t name = b->ram().read32(table + 4 * i);
      const std::string day = kDays[i];
      const auto bytes = b->ram().bytes(name, day.size() + 1);
      EXPECT_EQ(text(day), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
  }
}

}  // namespace
