// The board's RAM: its bounds, and the target's byte order in its reads and writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "ram.hpp"

namespace {

using simboard::Ram;

constexpr std::size_t kSize = 0x2000;

struct ContainsRow {
  std::uint64_t address, length;
  bool inside;
};

// Plan: the whole RAM, empty ranges at both ends, one byte past the end, and
// ranges whose end overflows 32 and 64 bits.
constexpr ContainsRow kContains[] = {
    {0, kSize, true},           {kSize, 0, true},       {0, 0, true},
    {kSize - 4, 4, true},       {kSize - 3, 4, false},  {kSize, 1, false},
    {kSize + 1, 0, false},      {0xfffffffcu, 8, false}, {1, ~std::uint64_t{0}, false},
};

TEST(RamTest, ContainsExactlyItsOwnBytes) {
  const Ram ram(kSize);
  for (const ContainsRow& row : kContains) {
    SCOPED_TRACE(testing::Message() << row.address << "+" << row.length);
    EXPECT_EQ(row.inside, ram.contains(row.address, row.length));
  }
}

TEST(RamTest, SizeMustBeWholePages) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{0x1001}})
    EXPECT_THROW(Ram{size}, std::invalid_argument) << size;
}

TEST(RamTest, ReadsAndWritesAreBigEndianAndUnaligned) {
  Ram ram(kSize);
  EXPECT_EQ(simboard::kFillPattern, ram.read8(0x100));
  ram.write32(0x101, 0x11223344);
  EXPECT_EQ(0x11, ram.read8(0x101));
  EXPECT_EQ(0x44, ram.read8(0x104));
  EXPECT_EQ(0x2233, ram.read16(0x102));
  ram.write64(0x200, 0x0102030405060708u);
  EXPECT_EQ(0x01020304u, ram.read32(0x200));
  EXPECT_EQ(0x0102030405060708u, ram.read64(0x200));
  ram.write16(0x206, 0xabcd);
  EXPECT_EQ(0x010203040506abcdu, ram.read64(0x200));
}

TEST(RamTest, AccessesPastTheEndThrow) {
  Ram ram(kSize);
  EXPECT_THROW(ram.read32(kSize - 2), std::out_of_range);
  EXPECT_THROW(ram.write8(kSize, 0), std::out_of_range);
  EXPECT_THROW(static_cast<void>(ram.bytes(kSize - 1, 2)), std::out_of_range);
  EXPECT_NO_THROW(ram.write32(kSize - 4, 0));
}

}  // namespace
