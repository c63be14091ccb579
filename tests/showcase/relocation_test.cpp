// The dynamic relocation pass, called directly on tables the test builds in free
// RAM, and the image linked as a PIE, whose table the start-up applies.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "showcase_board.hpp"

namespace {

using namespace showcase_test;
using simboard::Board;
using simboard::StopKind;

constexpr std::uint32_t kLoad = 0x20000;
constexpr std::uint32_t kRelative = 23, kAbs32 = 2;

struct Entry {
  std::uint32_t target;  // offset of the word in the test's area
  std::uint32_t type;
  std::uint32_t symbol;
};

// Lays out, in free RAM: the entries, a dynamic symbol table whose entry 0 is the
// null symbol and entry 1 has st_value 0x300, and the words they adjust; then
// points the relocation words at them by their link addresses.
class RelocationPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board_ = open_board(kLoad);
    words_ = board_->scratch_address() + 0x800;
  }

  void build(const std::vector<Entry>& entries) {
    Board& b = *board_;
    const std::uint32_t table = b.scratch_address();
    const std::uint32_t symbols = table + 0x400;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::uint32_t at = table + static_cast<std::uint32_t>(8 * i);
      b.ram().write32(at, words_ + entries[i].target - kLoad);
      b.ram().write32(at + 4, entries[i].symbol << 8 | entries[i].type);
    }
    for (std::uint32_t i = 0; i < 32; ++i) b.ram().write32(symbols + 4 * i, 0);
    b.ram().write32(symbols + 16 + 4, 0x300);
    set32(b, ".REL_DYN_S", table - kLoad);
    set32(b, ".REL_DYN_E", table + static_cast<std::uint32_t>(8 * entries.size()) - kLoad);
    set32(b, ".DYNSYM_S", symbols - kLoad);
  }
  std::uint32_t word(std::uint32_t at) const { return board_->ram().read32(words_ + at); }
  void set_word(std::uint32_t at, std::uint32_t value) { board_->ram().write32(words_ + at, value); }
  auto relocate() {
    const std::array offset = {kLoad};
    return board_->call("relocate", offset);
  }

  std::unique_ptr<Board> board_;
  std::uint32_t words_ = 0;
};

TEST_F(RelocationPassTest, EmptyTableKeepsTheOffsetAndChangesNothing) {
  set_word(0, 0x1000);
  const auto result = relocate();  // the image's own table is empty
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(kLoad, result->r0);
  EXPECT_EQ(0x1000u, word(0));
}

TEST_F(RelocationPassTest, AppliesRelativeAndAbsoluteEntriesThenReturnsZero) {
  set_word(0, 0x1000);
  set_word(4, 4);
  set_word(8, 0x40);
  build({{0, kRelative, 0}, {4, kAbs32, 1}, {8, kAbs32, 0}});
  const auto result = relocate();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(0u, result->r0);
  EXPECT_EQ(0x21000u, word(0));     // addend + load offset
  EXPECT_EQ(0x20304u, word(4));     // addend + st_value + load offset
  EXPECT_EQ(0x20040u, word(8));     // the null symbol's value is 0
}

TEST_F(RelocationPassTest, UnknownTypeHaltsWithEarlierEntriesApplied) {
  for (std::uint32_t at : {0u, 4u, 8u}) set_word(at, 0x1000);
  build({{0, kRelative, 0}, {4, 3, 0}, {8, kRelative, 0}});
  const auto result = relocate();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(StopKind::Halted, result.error().kind);
  EXPECT_EQ(board_->address_of("_exit.crt0"), result.error().pc);
  EXPECT_EQ(0x21000u, word(0));
  EXPECT_EQ(0x1000u, word(4));
  EXPECT_EQ(0x1000u, word(8));
}

// After the pass, at two non-zero offsets: each parameter word that holds an
// address, each word of the address table (its reserved words too) and each
// initialised address word is its link-time value plus the offset; the size, and
// the routine words that hold 0 for none, are as linked. The simple relocation,
// which runs after the pass, must then have added nothing.
TEST(PieImageTest, PassMovesEveryAddressWordAndNothingElse) {
  struct ParameterWord {
    const char* name;
    bool address;
  };
  constexpr ParameterWord kParameters[] = {
      {".BASE", true},        {".SP", true},          {".BSS_S", true},       {".BSS_E", true},
      {".INIT_S", true},      {".INIT_E", true},      {".RELOC_S", true},     {".RELOC_E", true},
      {".DATA_S", true},      {".DATA_LADDR", true},  {".DATA_SIZE", false},  {".WDG_INIT", false},
      {".WDG_TRIGGER", false}, {".WDG_HOOK", true},   {".MAIN", true},        {".BACKGROUND", true},
      {".REL_DYN_S", true},   {".REL_DYN_E", true},   {".DYNSYM_S", true},
  };
  for (const std::uint32_t load : {0x20000u, 0x10004u}) {
    SCOPED_TRACE(load);
    auto pie = simboard::open_showcase_board(kPieImagePath, {.load_address = load});
    ASSERT_TRUE(pie.has_value()) << pie.error();
    Board& b = **pie;
    boot_to_main(b);
    const auto link = [&](const char* symbol) { return b.image().symbol(symbol)->value; };
    for (const ParameterWord& word : kParameters) {
      SCOPED_TRACE(word.name);
      EXPECT_EQ(file_word(b, link(word.name)) + (word.address ? load : 0), u32(b, word.name));
    }
    ASSERT_LT(link("__got_start"), link("_GLOBAL_OFFSET_TABLE_"));
    for (std::uint32_t a = link("__got_start"); a < link("__data_rel_end"); a += 4) {
      SCOPED_TRACE(a);
      EXPECT_EQ(file_word(b, a) + load, b.ram().read32(load + a));
    }
  }
}

TEST(PieImageTest, BootsAndRunsLikeThePlainImage) {
  constexpr const char* kSame[] = {"mcount", "plot1", "plot2", "mstatic1", "mstatic2", "vlong", "vchar",
                                   "vfloat", "vdouble", "vbfield", "flags", "sinewave", "vshortrecord",
                                   "datas", "enumvar", "vtriplearray", "func2::fstatic", "func2::fstatic2",
                                   "func9::stat1", "func9::stat2", "func26::x1"};
  for (const std::uint32_t load : {0x10000u, 0x10004u}) {
    SCOPED_TRACE(load);
    simboard::BoardOptions options{.load_address = load, .secondary = true};
    auto pie = simboard::open_showcase_board(kPieImagePath, options);
    ASSERT_TRUE(pie.has_value()) << pie.error();
    auto plain = open_board(load, /*secondary=*/true);
    Board& p = **pie;
    ASSERT_EQ(StopKind::Limit, p.run_passes(30).stop.kind);
    ASSERT_EQ(StopKind::Limit, plain->run_passes(30).stop.kind);
    for (const char* name : kSame) {
      SCOPED_TRACE(name);
      const auto size = variable(p, name, kPieImagePath).type->size;
      const auto a = p.ram().bytes(address_of(p, name, kPieImagePath), size);
      const auto b = plain->ram().bytes(address_of(*plain, name), size);
      EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
    }
    // Address words hold run addresses in the PIE's own layout.
    EXPECT_EQ(p.address_of("func3"), u32(p, "funcptr"));
    EXPECT_EQ(p.address_of("pLinkedListBuf"), p.ram().read32(p.address_of("ast") + 8));
    EXPECT_TRUE(passes_until_background_runs(p, kPieImagePath));
    EXPECT_EQ(0u, p.ram().read32(address_of(p, "background::bcnt2", kPieImagePath)));
    EXPECT_EQ(2, p.cores().count());
  }
}

}  // namespace
