// The model of the main loop that the soak trusts, against the board pass by pass:
// past the triangle's turn and a whole period, and across a debugger's write that
// makes mcount negative (C's remainder keeps the dividend's sign).
#include <gtest/gtest.h>

#include <string>

#include "loop_model.hpp"
#include "showcase_board.hpp"

namespace {

using namespace showcase_test;
using simboard::StopKind;

struct Observed {
  std::int32_t mcount;
  std::int16_t plot1, plot2;
};

TEST(LoopModelTest, TheModelFollowsTheBoardPassByPass) {
  auto b = open_board(0x10000);
  LoopModel model;
  std::vector<Observed> seen;
  b->probes().set_pass_observer([&](std::uint64_t completed) {
    if (completed > 0) seen.push_back({s32(*b, "mcount"), s16(*b, "plot1"), s16(*b, "plot2")});
  });
  const auto check = [&](std::uint64_t passes) {
    seen.clear();
    ASSERT_EQ(StopKind::Limit, b->run_passes(passes).stop.kind);
    for (const Observed& o : seen) {
      model.pass();
      SCOPED_TRACE(model.passes());
      ASSERT_EQ(model.mcount(), o.mcount);
      ASSERT_EQ(model.plot1(), o.plot1);
      ASSERT_EQ(model.plot2(), o.plot2);
    }
    EXPECT_EQ(model.record_x(), s16(*b, "vshortrecord"));
    EXPECT_EQ(model.record_y(), static_cast<std::int16_t>(b->ram().read16(b->address_of("vshortrecord") + 2)));
    EXPECT_EQ(model.fstatic(), u32(*b, "func2::fstatic"));
    const auto text = b->ram().bytes(address_of(*b, "func26::x1"), model.text().size());
    EXPECT_EQ(model.text(), std::string(text.begin(), text.end()));
  };
  check(1100);
  set32(*b, "mcount", static_cast<std::uint32_t>(-3));
  model.write_mcount(-3);
  check(10);
  b->probes().set_pass_observer(nullptr);
}

}  // namespace
