// Determinism of the board's past and present: two boards driven by the same
// seeded script of steps, continues to interrupts and breakpoints, reverse steps
// and continues, and memory and register writes show the same at every operation.
// tools/determinism runs the same script for longer.
#include <gtest/gtest.h>

#include "board_script.hpp"
#include "showcase_board.hpp"

namespace {

using namespace showcase_test;

TEST(DeterminismTest, TwoBoardsUnderOneScriptShowTheSameAtEveryOperation) {
  constexpr std::uint64_t kSeed = 24;
  constexpr int kOperations = 250;
  auto first = open_deterministic_board();
  auto second = open_deterministic_board();
  const auto a = run_board_script(*first, kImagePath, kSeed, kOperations);
  const auto b = run_board_script(*second, kImagePath, kSeed, kOperations);
  const auto at = first_difference(a, b);
  ASSERT_FALSE(at) << "operation " << *at << ": " << a[*at].operation << "\n  first:  " << a[*at].shown
                   << "\n  second: " << b[*at].shown;
}

}  // namespace
