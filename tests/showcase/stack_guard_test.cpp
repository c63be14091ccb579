// The stack guard where its range lies in the pages the cores map as data only
// (stores checked by the board's own callback) and where it reaches into the page
// that holds the end of the code (stores checked by a write hook): the same
// overflowing store stops the core, and nothing of it lands.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "showcase_board.hpp"

namespace {

using namespace showcase_test;
using simboard::FaultKind;
using simboard::StopKind;

constexpr int kR2 = 2;

// The first load address from 0x10000 on, in steps of 8 (so that the start-up aligns
// the stack alike and the same store overflows), whose guarded range does or does
// not start in the data pages (it depends on where in a page the code ends).
std::uint32_t load_with_guard(bool in_data_pages) {
  const auto image = simboard::ElfImage::read(kImagePath);
  if (!image) throw std::runtime_error(image.error());
  const simboard::ImageProfile profile = simboard::showcase_profile(*image);
  simboard::Ram ram(simboard::kDefaultRamSize);
  for (std::uint32_t load = 0x10000;; load += 8) {
    const std::uint32_t bss = load + profile.stack_guard->begin;
    const auto regions = simboard::ram_regions(ram, profile, load);
    const bool data = std::any_of(regions.begin(), regions.end(), [&](const simboard::MappedRegion& r) {
      return r.data_only && bss >= r.base && bss - r.base < r.size;
    });
    if (data == in_data_pages) return load;
  }
}

TEST(StackGuardTest, StopsTheSameStoreInDataPagesAndBesideCode) {
  std::vector<std::uint32_t> stop_offsets;
  for (const bool in_data_pages : {true, false}) {
    const std::uint32_t load = load_with_guard(in_data_pages);
    SCOPED_TRACE(load);
    auto b = open_board(load);
    const std::uint32_t bss = b->address_of("__bss_start"), stack = b->address_of("__stack_start");
    ASSERT_EQ(StopKind::Limit, b->run_to("func13").stop.kind);
    b->core(0).set_reg(kR2, 60);  // recurse far deeper than the stack allows
    const auto bss_before = b->ram().bytes(bss, stack - bss);
    const std::vector<std::uint8_t> before(bss_before.begin(), bss_before.end());

    const auto stop = b->run_passes(1).stop;
    ASSERT_EQ(StopKind::Fault, stop.kind) << stop.detail;
    EXPECT_EQ(FaultKind::StackOverflow, stop.fault);
    EXPECT_GE(stop.address, bss);
    EXPECT_LT(stop.address, stack);
    const auto bss_after = b->ram().bytes(bss, stack - bss);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), bss_after.begin(), bss_after.end()));
    stop_offsets.push_back(stop.pc - load);
  }
  EXPECT_EQ(stop_offsets.front(), stop_offsets.back());
}

}  // namespace
