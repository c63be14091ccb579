// The memory image as the link lays it out, read from the ELF file with elfutils'
// libelf: entry points, the parameter block, the regions and their boundary symbols.
#include <fcntl.h>
#include <gelf.h>
#include <gtest/gtest.h>
#include <libelf.h>
#include <unistd.h>

#include <array>
#include <map>
#include <optional>
#include <string>

#include "byte_order.hpp"
#include "elf_image.hpp"
#include "ram.hpp"

namespace {

// One section header cut down to the fields the tests compare. The values come from libelf's
// 64-bit GElf form and are narrowed to 32 bits.
struct Section {
  std::uint32_t address, size, alignment;
  // False for SHT_NOBITS: such a section, .bss for one, has an address range but no bytes in the
  // file.
  bool loaded;  // takes file space
};

// The suite reads the file once and the tests share the result. The file is taken in twice: image_
// comes from the project's own reader and serves symbols and words, while sections_ and loads_
// come straight from libelf.
class MemoryImageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto image = simboard::ElfImage::read(SHOWCASE_IMAGE);
    ASSERT_TRUE(image.has_value()) << image.error();
    image_ = std::move(*image);
    // libelf wants the version agreed before elf_begin, which fails otherwise.
    ASSERT_NE(elf_version(EV_CURRENT), EV_NONE);
    const int fd = ::open(SHOWCASE_IMAGE, O_RDONLY);
    ASSERT_GE(fd, 0);
    Elf* elf = elf_begin(fd, ELF_C_READ, nullptr);
    ASSERT_NE(elf, nullptr);
    std::size_t names = 0;
    // A header holds its section's name as an offset into a string table; this finds which section
    // is that table.
    ASSERT_EQ(0, elf_getshdrstrndx(elf, &names));
    for (Elf_Scn* scn = nullptr; (scn = elf_nextscn(elf, scn)) != nullptr;) {
      GElf_Shdr sh;
      gelf_getshdr(scn, &sh);
      // The std::string key copies the name, whose storage belongs to elf and goes with elf_end.
      sections_[elf_strptr(elf, names, sh.sh_name)] = {static_cast<std::uint32_t>(sh.sh_addr),
                                                       static_cast<std::uint32_t>(sh.sh_size),
                                                       static_cast<std::uint32_t>(sh.sh_addralign),
                                                       sh.sh_type != SHT_NOBITS};
    }
    // Program headers of other types are dropped here, so the size of loads_ is the number of
    // loadable segments.
    std::size_t count = 0;
    ASSERT_EQ(0, elf_getphdrnum(elf, &count));
    for (std::size_t i = 0; i < count; ++i) {
      GElf_Phdr ph;
      gelf_getphdr(elf, static_cast<int>(i), &ph);
      if (ph.p_type == PT_LOAD) loads_.push_back(ph);
    }
    // The handle goes before the descriptor it reads from.
    elf_end(elf);
    ::close(fd);
  }

  // A failed lookup is recorded with EXPECT, because ASSERT cannot be used in a function that
  // returns a value. The caller then gets 0xffffffff rather than 0, which is a legitimate address
  // here (__SRAM_start).
  static std::uint32_t sym(const char* name) {
    const auto s = image_->symbol(name);
    EXPECT_TRUE(s.has_value()) << name;
    return s ? s->value : 0xffffffffu;
  }
  // Uses the address directly as an index into the first segment's bytes, which is right because
  // that segment starts at address 0 (OneLoadableSegmentAtZero). The four bytes must lie within
  // the segment, as subspan does not check.
  static std::uint32_t word(std::uint32_t address) {
    const auto& seg = image_->segments().front();
    return static_cast<std::uint32_t>(simboard::load_be(std::span(seg.bytes).subspan(address, 4)));
  }

  static inline std::optional<simboard::ElfImage> image_;
  static inline std::map<std::string, Section> sections_;
  static inline std::vector<GElf_Phdr> loads_;
};

TEST_F(MemoryImageTest, OneLoadableSegmentAtZero) {
  ASSERT_EQ(1u, loads_.size());
  EXPECT_EQ(0u, loads_[0].p_vaddr);
  EXPECT_EQ(static_cast<unsigned>(PF_R | PF_W | PF_X), loads_[0].p_flags);
  EXPECT_EQ(8u, loads_[0].p_align);
  // With a start at 0, the size in memory equals the address just past the image.
  EXPECT_EQ(sym("end"), loads_[0].p_memsz);
  EXPECT_EQ(sym("__bss_start"), loads_[0].p_filesz);  // the file ends with initialised data
}

TEST_F(MemoryImageTest, EntryPointsAndTheZeroWordsAroundThem) {
  EXPECT_EQ(4u, image_->entry());
  EXPECT_EQ(4u, sym("_start"));
  EXPECT_EQ(8u, sym("_start_pc"));
  EXPECT_EQ(0x100u, sym("_start_secondary"));
  // Both entry points have their _pc label 4 bytes in: 8 - 4 for the first, 0x104 - 0x100 for the
  // secondary, hence a distance of 0xfc.
  EXPECT_EQ(0xfcu, sym("_start_secondary_pc") - sym("_start_pc"));
  EXPECT_EQ(0u, word(0));
  EXPECT_LT(sym("_exit.crt0"), sym("crt0_veneer"));
  // Starts at the veneer's last byte plus one, taken from its symbol size, and runs up to the
  // secondary entry at 0x100.
  for (std::uint32_t a = sym("crt0_veneer") + image_->symbol("crt0_veneer")->size; a < 0x100; a += 4) {
    SCOPED_TRACE(a);
    EXPECT_EQ(0u, word(a));
  }
  // After relocate's words, zero fill up to the routines of the unit, 8-aligned.
  const std::uint32_t routines = (sym(".DYNSYM_S") + 4 + 7) & ~7u;
  // Rounding example: a last word at 0x1f0 ends at 0x1f4, and (0x1f4 + 7) & ~7 gives 0x1f8,
  // leaving one fill word to check. With a last word at 0x1f4 there is no fill and the loop below
  // does not run.
  EXPECT_EQ(routines, sym("func0"));
  for (std::uint32_t a = sym(".DYNSYM_S") + 4; a < routines; a += 4) {
    SCOPED_TRACE(a);
    EXPECT_EQ(0u, word(a));
  }
}

// Each routine of the start-up is typed and sized as one, up to what follows it,
// so that a debugger knows its extent.
TEST_F(MemoryImageTest, StartupRoutinesHaveTheirExtent) {
  struct Row {
    const char* routine;
    const char* followed_by;  // null: zero words follow (above)
  };
  constexpr Row rows[] = {{"_start", "_exit.crt0"}, {"_exit.crt0", "crt0_veneer"}, {"crt0_veneer", nullptr},
                          {"_start_secondary", ".BASE"}, {"relocate", ".REL_DYN_S"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.routine);
    const auto routine = image_->symbol(row.routine);
    ASSERT_TRUE(routine.has_value());
    EXPECT_EQ(STT_FUNC, routine->type);
    EXPECT_GT(routine->size, 0u);
    if (row.followed_by) {
      // Equality leaves neither a gap nor an overlap between the routine and the next symbol.
      EXPECT_EQ(sym(row.followed_by), routine->value + routine->size);
    }
  }
}

TEST_F(MemoryImageTest, ParameterBlockHoldsWhatTheLinkFilledIn) {
  struct Row {
    const char* word;
    std::uint32_t expected;
  };
  // The order of the rows matters: a row's index gives the address its word must have.
  const Row rows[] = {
      {".BASE", sym("_start_pc")},
      {".SP", sym("__stack_end")},
      {".BSS_S", sym("__bss_start")},
      {".BSS_E", sym("__bss_end")},
      {".INIT_S", sym("__init_array_start")},
      {".INIT_E", sym("__init_array_end")},
      {".RELOC_S", sym("__simple_relocate_start")},
      {".RELOC_E", sym("__simple_relocate_end")},
      {".DATA_S", sym("__data_vaddr")},
      {".DATA_LADDR", sym("__data_laddr")},
      {".DATA_SIZE", sym("__data_size")},
      {".WDG_INIT", 0},
      {".WDG_TRIGGER", 0},
      {".WDG_HOOK", sym("watchdogTrigger")},
      {".MAIN", sym("main")},
      {".BACKGROUND", sym("background")},
      {".REL_DYN_S", sym("_rel_dyn_start")},
      {".REL_DYN_E", sym("_rel_dyn_end")},
      {".DYNSYM_S", sym("_dynsym_start")},
  };
  // Sixteen consecutive words after the secondary start-up, three after relocate.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].word);
    const std::uint32_t at = sym(rows[i].word);
    // Row 15, .BACKGROUND, is thus expected at .BASE + 60, and row 18, .DYNSYM_S, at .REL_DYN_S +
    // 8.
    EXPECT_EQ(i < 16 ? sym(".BASE") + 4 * i : sym(".REL_DYN_S") + 4 * (i - 16), at);
    EXPECT_EQ(rows[i].expected, word(at));
  }
  EXPECT_LT(sym("_start_secondary"), sym(".BASE"));
  EXPECT_EQ(sym(".BACKGROUND") + 4, sym("relocate"));
}

TEST_F(MemoryImageTest, RegionsInOrderWithTheirAlignments) {
  struct Row {
    const char* name;
    std::uint32_t alignment;
    bool loaded;
  };
  constexpr Row rows[] = {{".text", 8, true}, {".rodata", 8, true}, {".got", 4, true}, {".data.rel", 4, true},
                          {".data", 8, true}, {".bss", 8, false},   {".stack", 1, false}};
  // End of the previous region, carried from row to row, so the table must be in address order.
  std::uint32_t next = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(sections_.contains(row.name));
    const Section& s = sections_.at(row.name);
    EXPECT_EQ(row.alignment, s.alignment);
    EXPECT_EQ(0u, s.address % row.alignment);
    EXPECT_EQ(row.loaded, s.loaded);
    EXPECT_GE(s.address, next);
    // The subtraction is unsigned, so a region starting too early would wrap to a large gap and
    // fail here too. For .stack, with alignment 1, the gap must be 0: it starts exactly where .bss
    // ends.
    EXPECT_LT(s.address - next, row.alignment);  // only alignment padding between regions
    next = s.address + s.size;
  }
  EXPECT_EQ(0u, sections_.at(".text").address);
}

// The plain link makes no dynamic tables, so it carries no (empty) sections for them.
TEST_F(MemoryImageTest, NoDynamicSections) {
  for (const char* name : {".rel.dyn", ".rel_dyn_end", ".dynsym", ".dynstr", ".hash", ".gnu.hash", ".dynamic"})
    EXPECT_FALSE(sections_.contains(name)) << name;
}

TEST_F(MemoryImageTest, BoundarySymbolsSitAtTheirRegions) {
  const auto& got = sections_.at(".got");
  const auto& rel = sections_.at(".data.rel");
  const auto& data = sections_.at(".data");
  const auto& bss = sections_.at(".bss");
  const auto& stack = sections_.at(".stack");
  struct Row {
    const char* symbol;
    std::uint32_t expected;
  };
  // Where a start and an end symbol share an address, the range between them is empty, as for
  // _rel_dyn and __init_array. Equal __data_vaddr and __data_laddr mean that .data is loaded where
  // it is used.
  const Row rows[] = {
      {"__SRAM_start", 0},
      {"__SRAM_size", 0x3000},
      {"__got_start", got.address},
      {"__simple_relocate_start", got.address},
      {"_rel_dyn_start", got.address},
      {"_rel_dyn_end", got.address},
      {"_dynsym_start", got.address},
      {"_GLOBAL_OFFSET_TABLE_", got.address + got.size - 12},
      {"__got_end", got.address + got.size},
      {"__data_rel_start", rel.address},
      {"__data_rel_end", rel.address + rel.size},
      {"__simple_relocate_end", rel.address + rel.size},
      {"__data_vaddr", data.address},
      {"__data_laddr", data.address},
      {"__data_size", data.size},
      {"__init_array_start", data.address},
      {"__init_array_end", data.address},
      {"watchdogTrigger", data.address},
      {"__bss_start", bss.address},
      {"__bss_end", bss.address + bss.size},
      {"__stack_start", bss.address + bss.size},
      {"__stack_end", stack.address + 0x100},
      {"__heap_start", stack.address + 0x100},
      {"end", stack.address + 0x100},
      {"STACKSIZE", 0x100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.symbol);
    EXPECT_EQ(row.expected, sym(row.symbol));
  }
  EXPECT_EQ(got.address + got.size, rel.address);  // one contiguous relocation range
  // The stack's size of 0x100 is a multiple of 8, so its start has the same remainder of 4, which
  // the section's alignment of 1 permits.
  EXPECT_EQ(4u, sym("__stack_end") % 8);
}

TEST_F(MemoryImageTest, AddressTableEndsWithThreeReservedZeroWords) {
  // This symbol lies 12 bytes before the table's end (BoundarySymbolsSitAtTheirRegions), so the
  // first loop covers three words.
  const std::uint32_t reserved = sym("_GLOBAL_OFFSET_TABLE_");
  for (std::uint32_t a = reserved; a < sym("__got_end"); a += 4) EXPECT_EQ(0u, word(a));
  // Every entry before them is the address of something inside the image.
  for (std::uint32_t a = sym("__got_start"); a < reserved; a += 4) {
    SCOPED_TRACE(a);
    // An upper bound is enough, since the image begins at 0 and the words are unsigned.
    EXPECT_LT(word(a), sym("end"));
  }
}

}  // namespace
