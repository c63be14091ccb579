// The board's history: checkpoints of both cores and of the RAM the image can
// touch, each at an instant (both cores' instruction times), grouped in epochs. An
// epoch begins at a debugger's write (memory or a register of either core) or at
// the start, with the checkpoint just after the write, and ends at the next write.
// The cores share no variable, so within an epoch the board at instant (t0, t1) is
// the board at any of the epoch's checkpoints (c0, c1) with c0 <= t0 and c1 <= t1,
// each core run on alone to its time: every such instant is one the board can be
// at, whatever order the cores ran in.
//
// Memory is kept as 64-byte chunk differences against the checkpoint recorded
// before, with a whole copy every 16th, so that recreating one applies few
// differences. The oldest checkpoints go when the history outgrows its limit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "run_control.hpp"

namespace simboard {

// An instant of the board: how many instructions each core has completed.
struct Instant {
  std::array<std::uint64_t, 2> time{};
  std::uint64_t board_time() const { return time[0] + time[1]; }
  // Whether the board can run from this instant to `later` (no core goes back).
  bool precedes(const Instant& later) const { return time[0] <= later.time[0] && time[1] <= later.time[1]; }
  bool operator==(const Instant&) const = default;
};

struct CoreSnapshot {
  std::array<std::uint32_t, kRegisterCount> registers{};
  std::uint64_t time = 0;  // instructions completed
};

// Everything of the board, besides RAM, that running changes.
struct BoardSnapshot {
  std::array<CoreSnapshot, 2> cores{};
  bool secondary_active = false;
  std::uint64_t head_hits = 0;
  bool main_returned = false;
  Instant instant() const { return {{cores[0].time, cores[1].time}}; }
};

class History {
 public:
  static constexpr std::size_t kChunk = 64;
  static constexpr std::size_t kWholeCopyEvery = 16;
  using EpochId = std::uint64_t;

  // Keeps the RAM bytes [base, base + size) of each checkpoint, within limit bytes.
  History(std::uint32_t base, std::size_t size, std::size_t limit);

  std::uint32_t base() const { return base_; }
  std::size_t region_size() const { return shadow_.size(); }
  std::size_t size() const { return checkpoints_.size(); }
  std::size_t bytes() const { return bytes_; }  // memory held, checkpoints and copies
  std::size_t limit() const { return limit_; }
  const BoardSnapshot& snapshot(std::size_t index) const { return checkpoints_[index].board; }
  EpochId epoch_of(std::size_t index) const { return checkpoints_[index].epoch; }
  // The board times of the earliest and the latest checkpoint kept. Not those of the
  // first and last recorded: going back records checkpoints in the past.
  std::pair<std::uint64_t, std::uint64_t> span() const;

  // The epoch the board is in now, and where the epochs begin.
  EpochId present() const { return present_; }
  void set_present(EpochId epoch) { present_ = epoch; }
  bool is_last(EpochId epoch) const { return epoch == epochs_.back().id; }
  bool is_oldest(EpochId epoch) const { return epoch == epochs_.front().id; }
  Instant start_of(EpochId epoch) const;
  EpochId next(EpochId epoch) const;
  EpochId previous(EpochId epoch) const;
  // The first checkpoint of an epoch: the board just after its write.
  std::optional<std::size_t> first_of(EpochId epoch) const;
  // Whether the write that began `epoch` changed a register of core `core` (also
  // when the epoch's first checkpoint is no longer kept to tell).
  bool registers_written(EpochId epoch, std::size_t core) const;

  // A checkpoint of the present epoch (one it holds already at that instant is kept).
  void record(const BoardSnapshot& board, std::span<const std::uint8_t> region);
  // A debugger's write at the present instant, `before` the board just before it:
  // the future it changes goes (the later epochs, and the present epoch's
  // checkpoints the present does not reach), and a new epoch begins with this
  // checkpoint. Writes at the instant where the present epoch began, with nothing
  // run since, update its first checkpoint.
  void write(const BoardSnapshot& before, const BoardSnapshot& board, std::span<const std::uint8_t> region);
  // Makes `now` the end of what is kept: as write() without a new epoch.
  void forget_after(const Instant& now);

  // Of the checkpoints of `epoch` from which `instant` can be reached, the one
  // with the least to run; nullopt: none is kept.
  std::optional<std::size_t> nearest(EpochId epoch, const Instant& instant) const;
  // Of the checkpoints of `epoch` from which `instant` can be reached, other than
  // at `instant` itself, the one of the earliest board time at least `depth`
  // instructions of each core before it, or else the earliest of all.
  std::optional<std::size_t> reaching_back(EpochId epoch, const Instant& instant, std::uint64_t depth) const;
  // Writes checkpoint `index`'s RAM into `region`.
  void restore(std::size_t index, std::span<std::uint8_t> region) const;

 private:
  struct Chunk {
    std::uint32_t offset;
    std::array<std::uint8_t, kChunk> bytes;
  };
  struct Checkpoint {
    BoardSnapshot board;
    EpochId epoch;
    std::uint64_t id;                 // in the order recorded
    std::vector<std::uint8_t> whole;  // a whole copy, or empty
    std::vector<Chunk> changed;       // against the checkpoint before
    std::size_t bytes() const { return sizeof(Checkpoint) + whole.size() + changed.size() * sizeof(Chunk); }
  };
  struct Epoch {
    EpochId id;
    Instant start;
    std::array<CoreSnapshot, 2> before{};  // the cores just before the epoch's first write
  };
  using Key = std::tuple<EpochId, std::uint64_t, std::uint64_t>;
  static Key key_of(const Checkpoint& c) { return {c.epoch, c.board.cores[0].time, c.board.cores[1].time}; }

  void append(const BoardSnapshot& board, EpochId epoch, std::span<const std::uint8_t> region);
  std::size_t index_of(std::uint64_t id) const;
  void erase(std::size_t index);
  void drop_oldest();

  std::uint32_t base_;
  std::size_t limit_;
  std::deque<Checkpoint> checkpoints_;  // in the order recorded
  std::deque<Epoch> epochs_;
  std::map<Key, std::uint64_t> kept_;  // each checkpoint's id, in the order of epochs and instants
  std::uint64_t next_id_ = 0;
  std::map<EpochId, std::size_t> counts_;  // checkpoints per epoch
  EpochId present_ = 0;
  std::vector<std::uint8_t> shadow_;  // RAM at the newest checkpoint
  std::size_t bytes_ = 0;
};

}  // namespace simboard
