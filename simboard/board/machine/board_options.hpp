// How a board is put together: where the image is loaded, how much RAM there is,
// whether the second core runs, the stack guard and how the cores interleave.
#pragma once

#include <cstddef>
#include <cstdint>

namespace simboard {

inline constexpr std::uint32_t kDefaultLoadAddress = 0x20000;
inline constexpr std::size_t kDefaultRamSize = 16u << 20;
inline constexpr std::size_t kDefaultHistoryLimit = 256u << 20;

struct BoardOptions {
  std::uint32_t load_address = kDefaultLoadAddress;
  std::size_t ram_size = kDefaultRamSize;
  bool secondary = false;  // release the second core once the primary reaches main
  // Stop the primary as a stack overflow when it stores below its stack region
  // with its stack pointer there: nothing in the image checks its stack.
  bool stack_guard = true;
  // Interleave the cores in turns of instruction time (see Turns), so that a run
  // is the same on every host; otherwise each core runs free on its host thread.
  bool deterministic = false;
  // Deterministic only: keep a history of checkpoints within this many bytes, for
  // executing backwards (see History); 0: none.
  std::size_t history_limit = kDefaultHistoryLimit;
};

}  // namespace simboard
