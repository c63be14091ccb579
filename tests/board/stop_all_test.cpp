// The board stops its running cores itself before it rewrites them: a reload while
// both run, and a board destroyed at any moment of a start, whether or not the
// cores' threads have taken the start yet.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <random>
#include <thread>

#include "showcase_board.hpp"

namespace {

using namespace showcase_test;
using simboard::ResumeMode;
using simboard::StopKind;

const std::array kBoth = {ResumeMode::Continue, ResumeMode::Continue};

TEST(StopAllTest, AReloadWhileBothCoresRunStopsThemAndStartsOver) {
  for (const bool deterministic : {false, true}) {
    SCOPED_TRACE(deterministic ? "deterministic" : "free-running");
    simboard::BoardOptions options;
    options.load_address = 0x20000;
    options.secondary = true;
    options.deterministic = deterministic;
    options.history_limit = 1 << 20;
    auto b = open_board(options);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pause_us(0, 3000);
    for (int round = 0; round < 30; ++round) {
      b->cores().resume(kBoth);
      std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
      b->reload();
      ASSERT_FALSE(b->cores().core_running(0));
      ASSERT_FALSE(b->cores().core_running(1));
      ASSERT_EQ(b->options().load_address + b->image().entry(), b->core(0).reg(15));
      ASSERT_EQ(0u, b->probes().passes());
    }
    // Whatever the reloads cut short, the board runs the image as it should.
    const auto result = b->run_passes(20);
    ASSERT_EQ(StopKind::Limit, result.stop.kind) << result.stop.detail;
  }
}

TEST(StopAllTest, ABoardDestroyedJustAfterAStartEnds) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> pause_us(0, 200);
  for (int round = 0; round < 40; ++round) {
    auto b = open_board(0x20000, /*secondary=*/true);
    b->cores().resume(kBoth);
    if (round % 2 == 1) std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
    b.reset();  // would hang on a start command the cores never took
  }
}

}  // namespace
