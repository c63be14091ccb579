// Variables of the real image decoded by their DWARF types from the board's RAM:
// the values the loop leaves, and bytes placed by hand into records, bit-fields,
// unions, enumerations, floats and pointers.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>

#include "board_variables.hpp"
#include "showcase_board.hpp"

namespace {

using namespace showcase_test;
using simboard::BoardVariables;

constexpr std::uint32_t kLoad = 0x20000;

struct Decoded {
  std::unique_ptr<simboard::Board> board;
  BoardVariables variables;
};

Decoded decoded_board() {
  auto board = open_board(kLoad);
  auto variables = BoardVariables::open(*board, kImagePath);
  if (!variables) throw std::runtime_error(variables.error());
  return {std::move(board), std::move(*variables)};
}

std::string shown(BoardVariables& variables, std::string_view name) {
  const auto v = variables.find(name);
  if (!v) return "error: " + v.error();
  return variables.value(*v);
}

struct ShownRow {
  const char* name;
  const char* value;
};

// After 1000 passes. Plan: a record of shorts, a byte array read as text (the
// sieve's flags: 3 to 37 prime, 39 not), arrays of three dimensions, an
// enumeration, a union seen through arrays, the routine statics.
constexpr ShownRow kAfterThousandPasses[] = {
    {"mcount", "1000"},
    {"plot1", "-15000"},
    {"vshortrecord", "{x = 1000, y = 1001}"},
    {"flags", R"("\001\001\001\000\001\001\000\001\001\000\001\000\000\001\001\000\000\001")"},
    {"vtriplearray", R"({{"\001\004", "\003", ""}, {"\002", "", ""}})"},
    {"vtdef2", "{0 <repeats 10 times>}"},
    {"enumvar", "enumx"},
    {"datas", R"({b = "\021\"3D", w = {4386, 13124}, l = {287454020}})"},
    {"vdiarray", R"("abcd")"},
    {"cstr1", R"("Constant String1")"},
    {"func26::x1", R"("Babel Fish")"},
    {"monHook", "0x0"},
};

TEST(WatchValuesTest, ShowsTheLoopState) {
  auto [board, variables] = decoded_board();
  ASSERT_EQ(1000u, board->run_passes(1000).passes);
  for (const ShownRow& row : kAfterThousandPasses) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.value, shown(variables, row.name));
  }
}

TEST(WatchValuesTest, ShowsTheSineTableAsAnArrayOfShorts) {
  auto [board, variables] = decoded_board();
  board->run_passes(1);
  const std::string table = shown(variables, "sinewave");
  EXPECT_TRUE(table.starts_with("{0, 2339, 4656, 6926, 9127, 11236, 13233, 15099, 16814, ")) << table;
  EXPECT_TRUE(table.ends_with(", -1177, -1172, -1157, -1130, 0, 0}")) << table;  // from 624; 628 and 629 never written
  EXPECT_EQ(630, std::count(table.begin(), table.end(), ',') + 1);
}

TEST(WatchValuesTest, FollowsTheLinkedListsPointers) {
  auto [board, variables] = decoded_board();
  board->run_passes(1);
  const std::uint32_t head = board->address_of("ast");
  const std::uint32_t nodes = board->address_of("pLinkedListBuf");
  constexpr std::uint32_t kNodeSize = 20;
  EXPECT_EQ(fmt::format("{{word = 0x0, count = 12346, left = 0x{:x} <pLinkedListBuf>, right = 0x0, field1 = -1, field2 = 2}}", nodes),
            shown(variables, "ast"));

  // Each pointer as GDB shows it: the address and, inside an object, its name and offset.
  const auto node_at = [&](std::uint32_t i) {
    return fmt::format("0x{:x} <pLinkedListBuf{}>", nodes + i * kNodeSize, i == 0 ? "" : fmt::format("+{}", i * kNodeSize));
  };
  constexpr std::array kDays = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday"};
  std::string expected = "{";
  for (std::uint32_t i = 0; i < kDays.size(); ++i) {
    const std::uint32_t node = nodes + i * kNodeSize;
    expected += fmt::format("{}{{word = 0x{:x} \"{}\", count = {}, left = {}, right = {}, field1 = 0, field2 = 0}}",
                            i == 0 ? "" : ", ", board->ram().read32(node), kDays[i], i,
                            i + 1 == kDays.size() ? "0x0" : node_at(i + 1),
                            i == 0 ? fmt::format("0x{:x} <ast>", head) : node_at(i - 1));
  }
  EXPECT_EQ(expected + "}", shown(variables, "pLinkedListBuf"));
}

TEST(WatchValuesTest, NamesTheRoutineARoutinePointerHolds) {
  auto [board, variables] = decoded_board();
  board->run_passes(1);
  EXPECT_EQ(fmt::format("0x{:x} <func3>", board->address_of("func3")), shown(variables, "funcptr"));
}

struct BitFieldRow {
  std::array<std::uint32_t, 6> words;
  const char* value;
};

// The six words of vbfield, as func8 leaves them after its steps (a member set
// to 1, then to -1), and patterns at the members' edges. Plan: signed 1-bit
// members read -1; the top bit of a signed field makes it negative; the bits
// that belong to no member show nowhere; char bit-fields read as characters.
constexpr BitFieldRow kBitFields[] = {
    {{0, 0, 0, 0, 0, 0},
     R"({a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0, i = 0, j = 0, k = 0, l = 0, m = 0, n = 0, o = 0 '\000', p = 0, q = 0 '\000', r = 0 '\000'})"},
    // every member assigned 1
    {{0xa4080800, 0x00030003, 0x0001a000, 0x00010000, 0x00000001, 0x01000206},
     R"({a = -1, b = 1, c = 1, d = 1, e = 1, f = 1, g = -1, h = 1, i = -1, j = 1, k = 1, l = 1, m = 1, n = 1, o = 1 '\001', p = 1, q = 1 '\001', r = 1 '\001'})"},
    // every member assigned -1
    {{0xfffff800, 0xffffffff, 0xffffe000, 0xffff0000, 0xffffffff, 0xfffffefe},
     R"({a = -1, b = -1, c = -1, d = -1, e = -1, f = -1, g = -1, h = -1, i = -1, j = -1, k = 1, l = 3, m = 65535, n = -1, o = 255 '\377', p = -1, q = 63 '?', r = 1 '\001'})"},
    // only the bits of no member
    {{0x000007ff, 0, 0x00001fff, 0x0000ffff, 0, 0x00000101},
     R"({a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0, i = 0, j = 0, k = 0, l = 0, m = 0, n = 0, o = 0 '\000', p = 0, q = 0 '\000', r = 0 '\000'})"},
    // the top bit of each signed field; q's top bit
    {{0x40000000 | 0x02000000 | 0x00040000, 0x80008000, 0x80000000, 0x80000000, 0x80000000, 0x80800080},
     R"({a = 0, b = -2, c = 0, d = -64, e = -128, f = -16384, g = 0, h = -16384, i = 0, j = -32768, k = 0, l = 0, m = 32768, n = -2147483648, o = 128 '\200', p = -16384, q = 32 ' ', r = 0 '\000'})"},
};

TEST(WatchValuesTest, DecodesBigEndianBitFields) {
  auto [board, variables] = decoded_board();
  boot_to_main(*board);
  const std::uint32_t base = board->address_of("vbfield");
  for (const BitFieldRow& row : kBitFields) {
    SCOPED_TRACE(row.value);
    for (std::size_t w = 0; w < row.words.size(); ++w) board->ram().write32(base + 4 * static_cast<std::uint32_t>(w), row.words[w]);
    EXPECT_EQ(row.value, shown(variables, "vbfield"));
  }
}

struct PlacedRow {
  const char* name;
  std::uint32_t offset;  // into the variable
  std::uint32_t width;   // bytes written: 1, 2 or 4
  std::uint32_t value;
  const char* shown;
};

// Bytes written into one variable, then the whole variable shown. Plan: an
// enumeration at an enumerator, between enumerators and at the signed byte 0xff;
// unions seen through each member; a float; one big-endian double word.
constexpr PlacedRow kPlaced[] = {
    {"enumvar", 0, 1, 0x08, "enum8"},
    {"enumvar", 0, 1, 0x02, "2"},  // no enumerator has the value 2
    {"enumvar", 0, 1, 0xff, "enumx"},
    {"enumvar", 0, 1, 0x00, "enum1"},
    {"vunion", 0, 4, 0x01020304, R"({z1 = 16909060, z2 = 258, z3 = 1 '\001', z4 = {x = 16909060, y = 0}})"},
    {"datas", 0, 4, 0x11223344, R"({b = "\021\"3D", w = {4386, 13124}, l = {287454020}})"},
    {"datas", 0, 2, 0x1234, R"({b = "\02243D", w = {4660, 13124}, l = {305410884}})"},  // over 0x11223344
    {"aun", 16, 4, 0x3f800000,
     "{word = 0x0, count = 0, left = 0x0, right = 0x0, uval = {ival = 1065353216, fval = 1, pval = 0x3f800000 <unreadable>}, "
     "field1 = 0, field2 = 0}"},
    {"vfloat", 0, 4, 0xc0200000, "-2.5"},
    {"vdouble", 0, 4, 0x400921fb, "3.141592653589793"},  // the high word; the low one is 0x54442d18 below
    {"vchar", 0, 1, 'A', "65 'A'"},
};

TEST(WatchValuesTest, DecodesPlacedBytesByType) {
  auto [board, variables] = decoded_board();
  boot_to_main(*board);
  board->ram().write32(board->address_of("vdouble") + 4, 0x54442d18);
  for (const PlacedRow& row : kPlaced) {
    SCOPED_TRACE(fmt::format("{} <- 0x{:x}", row.name, row.value));
    const std::uint32_t at = board->address_of(row.name) + row.offset;
    if (row.width == 1) board->ram().write8(at, static_cast<std::uint8_t>(row.value));
    if (row.width == 2) board->ram().write16(at, static_cast<std::uint16_t>(row.value));
    if (row.width == 4) board->ram().write32(at, row.value);
    EXPECT_EQ(row.shown, shown(variables, row.name));
  }
}

TEST(WatchValuesTest, ShowsTheTextACharPointerPointsTo) {
  auto [board, variables] = decoded_board();
  boot_to_main(*board);
  const std::uint32_t text = board->address_of("cstr1");
  board->ram().write32(board->address_of("vpchar"), text);
  EXPECT_EQ(fmt::format("0x{:x} <cstr1> \"Constant String1\"", text), shown(variables, "vpchar"));
  board->ram().write32(board->address_of("vpint"), text);  // not a char pointer: no text
  EXPECT_EQ(fmt::format("0x{:x} <cstr1>", text), shown(variables, "vpint"));
  board->ram().write32(board->address_of("vpchar"), 0xfffffff0);
  EXPECT_EQ("0xfffffff0 <unreadable>", shown(variables, "vpchar"));
}

}  // namespace
