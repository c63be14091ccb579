// Two deterministic boards driven by the same seeded script of debugger actions
// (tests/support/board_script): steps of both threads, continues to breakpoints
// and to interrupts at given instruction times, reverse steps and continues,
// memory and register writes. Prints the first operation at which they differ,
// or that none did; exits 1 on a difference.
//   simboard_determinism IMAGE [OPERATIONS] [SEED]
#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "board_script.hpp"
#include "showcase_profile.hpp"
#include "text.hpp"
#include "tool_usage.hpp"

namespace {

std::unique_ptr<simboard::Board> open(const char* image) {
  simboard::BoardOptions options;
  options.secondary = true;
  options.deterministic = true;
  auto board = simboard::open_showcase_board(image, options);
  if (!board) {
    fmt::print(stderr, "simboard_determinism: {}\n", board.error());
    std::exit(2);
  }
  return std::move(*board);
}

constexpr const char* kHelp =
    "usage: simboard_determinism IMAGE [OPERATIONS] [SEED]\n"
    "Drives two deterministic boards of IMAGE with the same script of OPERATIONS\n"
    "(1000) debugger actions drawn from SEED (1): steps of both threads, continues to\n"
    "breakpoints and to interrupts at given instruction times, reverse steps and\n"
    "continues, memory and register writes. Prints the first operation at which the\n"
    "boards differ, or that none did; exits 1 on a difference.\n";

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = simboard::help_or_usage_error(argc, argv, 1, 3, kHelp)) return *status;
  const auto operations_given = argc > 2 ? simboard::parse_number(argv[2], 1'000'000'000) : 1000;
  const auto seed_given = argc > 3 ? simboard::parse_number(argv[3], UINT64_MAX) : 1;
  if (!operations_given || *operations_given == 0) {
    fmt::print(stderr, "simboard_determinism: OPERATIONS must be a positive number, not '{}'\n", argv[2]);
    return 2;
  }
  if (!seed_given) {
    fmt::print(stderr, "simboard_determinism: SEED must be a number, not '{}'\n", argv[3]);
    return 2;
  }
  const int operations = static_cast<int>(*operations_given);
  const std::uint64_t seed = *seed_given;
  const auto begin = std::chrono::steady_clock::now();
  auto first = open(argv[1]);
  const auto a = showcase_test::run_board_script(*first, argv[1], seed, operations);
  first.reset();
  auto second = open(argv[1]);
  const auto b = showcase_test::run_board_script(*second, argv[1], seed, operations);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (const auto at = showcase_test::first_difference(a, b)) {
    fmt::print("seed {}: the boards differ at operation {} of {}: {}\n  first:  {}\n  second: {}\n", seed, *at,
               operations, a[*at].operation, a[*at].shown, b[*at].shown);
    return 1;
  }
  fmt::print("seed {}: {} operations, 0 differences ({:.1f} s for both boards)\n", seed, operations, seconds);
  return 0;
}
