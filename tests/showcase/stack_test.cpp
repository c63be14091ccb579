// The primary stack over many loop passes: the deepest use (main, four func13
// activations, the run-time support under func2c, func6 and func7) stays inside
// its region with a margin, and nothing below the region is touched.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "showcase_board.hpp"

namespace {

using namespace showcase_test;
using simboard::StopKind;

constexpr std::uint32_t kMargin = 16;

class PrimaryStackTest : public ::testing::TestWithParam<std::uint32_t> {};

// The load offsets of a stack top that is, and is not, a multiple of 8 (the
// start-up then gives up four bytes).
INSTANTIATE_TEST_SUITE_P(LoadAddresses, PrimaryStackTest, ::testing::Values(0x10000, 0x10004));

TEST_P(PrimaryStackTest, ThousandPassesStayWithinTheRegionAndItsMargin) {
  auto b = open_board(GetParam());
  const std::uint32_t region = b->address_of("__stack_end") - b->address_of("__stack_start");
  const auto result = b->run_passes(1000);
  ASSERT_EQ(StopKind::Limit, result.stop.kind) << result.stop.detail;  // a stack overflow is a fault
  const std::uint32_t used = b->probes().stack_high_water();
  RecordProperty("stack_high_water", fmt::format("{}", used));
  EXPECT_LE(used, region - kMargin) << used << " of " << region << " bytes";
  // The statics just below the region (the last of zero-initialised data), which
  // only the second core, not started here, writes.
  EXPECT_EQ(0u, u32(*b, "background::bcnt1"));
  EXPECT_EQ(0u, u32(*b, "background::bcnt2"));
}

}  // namespace
