// A seeded script of what a debugger does to a two-core board: steps of either
// thread (alone, or with the other running), continues that end at a breakpoint
// or at an interrupt at a given instruction time, steps and continues backwards,
// breakpoints set and cleared, and memory and register writes. Each operation is
// followed by what the board shows: the stop, both cores' registers and
// instruction times, and a digest of the RAM the image uses. Two boards driven by
// the same seed must show the same, operation by operation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board.hpp"

namespace showcase_test {

struct ScriptStep {
  std::string operation;  // what was done
  std::string shown;      // what the board showed after it
};

// Runs `count` operations chosen by `seed` on `board` (opened from `image`, both
// cores at their entries, the second released by the start-up), as a debugger
// drives it (BoardDebugger), and returns what it showed after each.
std::vector<ScriptStep> run_board_script(simboard::Board& board, const char* image, std::uint64_t seed, int count);

// Both cores' instruction times and registers, and a digest of the RAM the image
// uses: what makes an instant of the board.
std::string board_state(simboard::Board& board);

// The index of the first step at which the two runs differ; nullopt: none.
std::optional<std::size_t> first_difference(const std::vector<ScriptStep>& a, const std::vector<ScriptStep>& b);

}  // namespace showcase_test
