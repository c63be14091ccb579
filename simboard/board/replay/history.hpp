// The board's history: checkpoints of both cores and of the RAM the image can
// touch, taken at instants of instruction time. Memory is kept as 64-byte chunk
// differences against the checkpoint before, with a whole copy every 16th
// checkpoint so that recreating one applies few differences. The oldest
// checkpoints are dropped when the history outgrows its limit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "run_control.hpp"
#include "turns.hpp"

namespace simboard {

struct CoreSnapshot {
  std::array<std::uint32_t, kRegisterCount> registers{};
  std::uint64_t time = 0;  // instructions completed
};

// Everything of the board, besides RAM, that running changes.
struct BoardSnapshot {
  std::array<CoreSnapshot, 2> cores{};
  Turns::State turns;
  bool secondary_active = false;
  std::uint64_t head_hits = 0;
  bool main_returned = false;
  // Instructions the board has run: one core runs at a time, so this orders instants.
  std::uint64_t board_time() const { return cores[0].time + cores[1].time; }
};

class History {
 public:
  static constexpr std::size_t kChunk = 64;
  static constexpr std::size_t kWholeCopyEvery = 16;

  // Keeps the RAM bytes [base, base + size) of each checkpoint, within limit bytes.
  History(std::uint32_t base, std::size_t size, std::size_t limit);

  std::uint32_t base() const { return base_; }
  std::size_t region_size() const { return shadow_.size(); }
  std::size_t size() const { return checkpoints_.size(); }
  bool empty() const { return checkpoints_.empty(); }
  const BoardSnapshot& snapshot(std::size_t index) const { return checkpoints_[index].board; }
  std::size_t bytes() const { return bytes_; }  // memory held, checkpoints and copies
  std::size_t limit() const { return limit_; }

  // A checkpoint of `region` (region_size() bytes); one at the board time of the
  // newest replaces it, and checkpoints later than it are dropped first.
  void record(const BoardSnapshot& board, std::span<const std::uint8_t> region);
  // Drops the checkpoints after board time `time`: a debugger's write changed the future.
  void discard_after(std::uint64_t time);
  // The newest checkpoint strictly before board time `time`, and of those the
  // newest at which core `core` had completed at most `core_time` instructions.
  std::optional<std::size_t> before(std::uint64_t time) const;
  std::optional<std::size_t> before(std::uint64_t time, int core, std::uint64_t core_time) const;
  // Writes checkpoint `index`'s RAM into `region`.
  void restore(std::size_t index, std::span<std::uint8_t> region) const;

 private:
  struct Chunk {
    std::uint32_t offset;
    std::array<std::uint8_t, kChunk> bytes;
  };
  struct Checkpoint {
    BoardSnapshot board;
    std::vector<std::uint8_t> whole;  // a whole copy, or empty
    std::vector<Chunk> changed;       // against the checkpoint before
    std::size_t bytes() const { return sizeof(Checkpoint) + whole.size() + changed.size() * sizeof(Chunk); }
  };

  void drop_oldest();
  void drop_newest();

  std::uint32_t base_;
  std::size_t limit_;
  std::deque<Checkpoint> checkpoints_;
  std::vector<std::uint8_t> shadow_;  // RAM at the newest checkpoint
  std::size_t bytes_ = 0;
};

}  // namespace simboard
