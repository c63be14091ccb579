// The ELF reader on the real image and on edits of it that only a reader checking
// every field against the file catches.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "byte_order.hpp"
#include "elf_image.hpp"

namespace {

using simboard::ElfImage;

// Byte offsets fixed by the 32-bit ELF layout; the 64-bit headers place these fields elsewhere.
// The two table offsets are four bytes wide, the entry count two.
constexpr std::size_t kPhoff = 28, kShoff = 32, kPhnum = 44;  // in the ELF header
constexpr std::size_t kPFilesz = 16, kPMemsz = 20;             // in a program header

// Reads the file afresh on each call, so one row's edit never reaches the next. A file that cannot
// be opened gives an empty vector, not an error.
std::vector<std::uint8_t> image_bytes() {
  std::ifstream in(SHOWCASE_IMAGE, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The span's length carries the field width to the big-endian load. The caller must keep at +
// width within the file, as subspan does not check it.
std::uint32_t get(const std::vector<std::uint8_t>& file, std::size_t at, std::size_t width) {
  return static_cast<std::uint32_t>(simboard::load_be(std::span(file).subspan(at, width)));
}
void put(std::vector<std::uint8_t>& file, std::size_t at, std::size_t width, std::uint32_t value) {
  simboard::store_be(std::span(file).subspan(at, width), value);
}

TEST(ElfImageTest, TheImageItsSegmentsAndSymbols) {
  const auto image = ElfImage::read(SHOWCASE_IMAGE);
  ASSERT_TRUE(image.has_value()) << image.error();
  ASSERT_FALSE(image->segments().empty());
  const auto main = image->symbol("main");
  ASSERT_TRUE(main.has_value());
  EXPECT_TRUE(main->global);
  EXPECT_GT(main->size, 0u);
  EXPECT_FALSE(image->symbol("no_such_symbol").has_value());
  // The end covers memory the file does not hold (zero-initialised data).
  const auto& last = image->segments().back();
  // Holds only while the last segment listed is also the one that ends highest.
  EXPECT_EQ(last.vaddr + last.memsz, image->end());
  EXPECT_LE(last.bytes.size(), last.memsz);
}

struct EditRow {
  const char* name;
  void (*edit)(std::vector<std::uint8_t>&);
  const char* error;
};

// Each row changes one field. The second follows the table offset to the first program header and
// sets its file size one above its memory size: 0x100 in memory gives 0x101 in the file.
const EditRow kEdits[] = {
    {"no program headers", [](auto& f) { put(f, kPhnum, 2, 0); }, "no program headers"},
    {"file size over memory size",
     [](auto& f) { put(f, get(f, kPhoff, 4) + kPFilesz, 4, get(f, get(f, kPhoff, 4) + kPMemsz, 4) + 1); },
     "a segment's file size exceeds its memory size"},
    {"section headers past the end", [](auto& f) { put(f, kShoff, 4, static_cast<std::uint32_t>(f.size())); },
     "section headers lie outside the file"},
};

TEST(ElfImageTest, InconsistentHeadersAreRejected) {
  for (const EditRow& row : kEdits) {
    SCOPED_TRACE(row.name);
    auto file = image_bytes();
    // Stops before the edit, which would index into an empty buffer.
    ASSERT_GT(file.size(), 0u);
    row.edit(file);
    const auto image = ElfImage::parse(file);
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(row.error, image.error());
  }
}

}  // namespace
