/*
 * Keeps checkpoints of the board and of a memory region so that an earlier instant can be
 * restored. record() adds one to the present epoch; write() forgets what followed the instant and
 * normally opens a new epoch. append() stores either a whole copy or the chunks that differ from
 * shadow_, which holds the newest checkpoint's region. checkpoints_ stays in id order, while kept_
 * finds ids by epoch and core times; append() and erase() must keep both, counts_ and bytes_ in
 * step.
 */
#include "history.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace simboard {

// The shadow is rounded up to whole chunks, and its size counts towards the limit from the start.
History::History(std::uint32_t base, std::size_t size, std::size_t limit)
    : base_(base), limit_(limit), epochs_{{0, {}}}, shadow_((size + kChunk - 1) / kChunk * kChunk) {
  bytes_ = shadow_.size();
}

Instant History::start_of(EpochId epoch) const {
  for (const Epoch& e : epochs_)
    if (e.id == epoch) return e.start;
  throw std::out_of_range("no such epoch");
}

// The last epoch has no successor and throws, just as an unknown id does.
History::EpochId History::next(EpochId epoch) const {
  for (std::size_t i = 0; i + 1 < epochs_.size(); ++i)
    if (epochs_[i].id == epoch) return epochs_[i + 1].id;
  throw std::out_of_range("no later epoch");
}

History::EpochId History::previous(EpochId epoch) const {
  for (std::size_t i = 1; i < epochs_.size(); ++i)
    if (epochs_[i].id == epoch) return epochs_[i - 1].id;
  throw std::out_of_range("no earlier epoch");
}

// The lowest instant of an epoch is its first checkpoint: every other one of the
// epoch is reached from it.
std::optional<std::size_t> History::first_of(EpochId epoch) const {
  const auto it = kept_.lower_bound({epoch, 0, 0});
  // If the epoch has no checkpoint, lower_bound lands on a later epoch's, hence the test.
  if (it == kept_.end() || std::get<0>(it->first) != epoch) return std::nullopt;
  return index_of(it->second);
}

// Compares the core's registers from before the write that began the epoch with those in its
// lowest checkpoint. Without such a checkpoint it answers true.
bool History::registers_written(EpochId epoch, std::size_t core) const {
  const auto first = first_of(epoch);
  if (!first) return true;
  const auto it = std::ranges::find(epochs_, epoch, &Epoch::id);
  return it == epochs_.end() || it->before[core].registers != checkpoints_[*first].board.cores[core].registers;
}

// Searches them all, because recording order need not be time order once a write has gone back.
// There must be at least one checkpoint.
std::pair<std::uint64_t, std::uint64_t> History::span() const {
  const auto [earliest, latest] = std::ranges::minmax(
      checkpoints_, {}, [](const Checkpoint& c) { return c.board.instant().board_time(); });
  return {earliest.board.instant().board_time(), latest.board.instant().board_time()};
}

// Ids rise with each append, so a binary search works. kept_ stores ids because positions shift
// when a checkpoint is erased; the id must still be kept.
std::size_t History::index_of(std::uint64_t id) const {
  const auto it = std::lower_bound(checkpoints_.begin(), checkpoints_.end(), id,
                                   [](const Checkpoint& c, std::uint64_t wanted) { return c.id < wanted; });
  return static_cast<std::size_t>(it - checkpoints_.begin());
}

void History::record(const BoardSnapshot& board, std::span<const std::uint8_t> region) {
  const Key key{present_, board.cores[0].time, board.cores[1].time};
  // A second checkpoint at the same instant of the epoch is ignored.
  if (kept_.contains(key)) return;
  append(board, present_, region);
}

void History::write(const BoardSnapshot& before, const BoardSnapshot& board, std::span<const std::uint8_t> region) {
  const Instant now = board.instant();
  forget_after(now);
  // Nothing ran since the present epoch began: this write belongs to its start.
  const bool at_start = start_of(present_) == now && present_ != epochs_.front().id;
  // A further write at the same instant replaces the epoch's checkpoints and keeps its `before`,
  // so several writes in a row make one epoch.
  if (at_start) {
    for (std::size_t i = checkpoints_.size(); i-- > 0;)
      if (checkpoints_[i].epoch == present_) erase(i);
  } else {
    // Ids of forgotten epochs are used again: with epochs 0 to 2 and present_ at 0, forget_after()
    // leaves 0 and the new one is 1.
    present_ = epochs_.back().id + 1;
    epochs_.push_back({present_, now, before.cores});
  }
  append(board, present_, region);
}

void History::forget_after(const Instant& now) {
  // Goes downwards, since erasing shifts only the positions already visited.
  for (std::size_t i = checkpoints_.size(); i-- > 0;) {
    const Checkpoint& c = checkpoints_[i];
    if (c.epoch > present_ || (c.epoch == present_ && !c.board.instant().precedes(now))) erase(i);
  }
  while (epochs_.back().id > present_) epochs_.pop_back();
}

void History::append(const BoardSnapshot& board, EpochId epoch, std::span<const std::uint8_t> region) {
  Checkpoint c{.board = board, .epoch = epoch, .id = next_id_++, .whole = {}, .changed = {}};
  const std::size_t n = std::min(region.size(), shadow_.size());
  // Counts the checkpoints after the last whole copy. If kWholeCopyEvery were 4, three with
  // changes would follow each whole copy, which bounds the steps restore() has to replay.
  std::size_t since_whole = 0;
  while (since_whole < checkpoints_.size() && checkpoints_[checkpoints_.size() - 1 - since_whole].whole.empty())
    ++since_whole;
  if (checkpoints_.empty() || since_whole + 1 >= kWholeCopyEvery) {
    c.whole.assign(region.begin(), region.begin() + static_cast<std::ptrdiff_t>(n));
    c.whole.resize(shadow_.size());
  } else {
    for (std::size_t at = 0; at < n; at += kChunk) {
      const std::size_t len = std::min(kChunk, n - at);
      if (std::memcmp(&region[at], &shadow_[at], len) == 0) continue;
      Chunk chunk{.offset = static_cast<std::uint32_t>(at), .bytes = {}};
      std::memcpy(chunk.bytes.data(), &region[at], len);
      c.changed.push_back(chunk);
    }
  }
  // Only after the comparison above, which needs the previous checkpoint's bytes.
  std::memcpy(shadow_.data(), region.data(), n);
  bytes_ += c.bytes();
  kept_.emplace(key_of(c), c.id);
  ++counts_[epoch];
  checkpoints_.push_back(std::move(c));
  // The present epoch keeps one checkpoint at least, to run on from.
  while (bytes_ > limit_ && checkpoints_.size() > 2 && (checkpoints_.front().epoch != present_ || counts_[present_] > 1))
    drop_oldest();
}

// The checkpoint after the erased one takes over what it needs of it: its changed
// chunks, or a whole copy when the erased one was the whole copy it built on.
void History::erase(std::size_t index) {
  Checkpoint& gone = checkpoints_[index];
  const bool newest = index + 1 == checkpoints_.size();
  if (!newest) {
    Checkpoint& after = checkpoints_[index + 1];
    if (after.whole.empty()) {
      // The successor's size is taken off before it changes and added again afterwards.
      bytes_ -= after.bytes();
      if (!gone.whole.empty()) {
        std::vector<std::uint8_t> whole(shadow_.size());
        // Rebuilt in a separate buffer while the erased one is still in place: restore() walks
        // back to its whole copy, and would stop at `after` if that were already filled.
        restore(index + 1, whole);
        after.whole = std::move(whole);
        after.changed.clear();
      } else {
        for (const Chunk& chunk : gone.changed) {
          // The successor's own chunk is newer and stays. If the erased one changed chunks A and B
          // and the successor B, only A is handed over.
          const bool covered = std::any_of(after.changed.begin(), after.changed.end(),
                                           [&](const Chunk& c) { return c.offset == chunk.offset; });
          if (!covered) after.changed.push_back(chunk);
        }
      }
      bytes_ += after.bytes();
    }
  }
  bytes_ -= gone.bytes();
  kept_.erase(key_of(gone));
  if (--counts_[gone.epoch] == 0) counts_.erase(gone.epoch);
  checkpoints_.erase(checkpoints_.begin() + static_cast<std::ptrdiff_t>(index));
  // The next append() compares with the shadow, so it must match the new last checkpoint. With
  // none left, append() stores a whole copy and needs no match.
  if (newest && !checkpoints_.empty()) restore(checkpoints_.size() - 1, shadow_);
}

// Oldest means first recorded, not lowest in time. Epochs at the front left without checkpoints go
// too, up to the present one.
void History::drop_oldest() {
  erase(0);
  while (epochs_.size() > 1 && epochs_.front().id != present_ && !first_of(epochs_.front().id)) epochs_.pop_front();
}

// Going down the epoch's instants from `instant`: core 0's times fall, so once
// core 0's time with the most of core 1's cannot beat the best found, none can.
std::optional<std::size_t> History::nearest(EpochId epoch, const Instant& instant) const {
  std::optional<std::uint64_t> best;
  std::uint64_t most = 0;  // the best one's board time
  // upper_bound makes a checkpoint at the instant itself the first candidate. For (10, 10) with
  // (2, 5), (4, 9) and (6, 3) kept, (6, 3) gives 9, then (4, 9) gives 13, and (2, 5) ends the
  // search because 2 + 10 <= 13.
  for (auto it = kept_.upper_bound({epoch, instant.time[0], instant.time[1]}); it != kept_.begin();) {
    const auto& [key, id] = *--it;
    const auto [e, t0, t1] = key;
    if (e != epoch || (best && t0 + instant.time[1] <= most)) break;
    if (t1 <= instant.time[1] && (!best || t0 + t1 > most)) best = id, most = t0 + t1;
  }
  if (!best) return std::nullopt;
  return index_of(*best);
}

// Finds the latest checkpoint at least `depth` of board time before the instant, never one at the
// instant itself. For (10, 10) and depth 5, (8, 9) is only 3 back, while (7, 7) is 6 back and
// qualifies.
std::optional<std::size_t> History::reaching_back(EpochId epoch, const Instant& instant, std::uint64_t depth) const {
  const std::uint64_t now = instant.board_time();
  std::optional<std::uint64_t> deep;
  std::uint64_t most = 0;
  for (auto it = kept_.upper_bound({epoch, instant.time[0], instant.time[1]}); it != kept_.begin();) {
    const auto& [key, id] = *--it;
    const auto [e, t0, t1] = key;
    if (e != epoch || (deep && t0 + instant.time[1] <= most)) break;
    if (t1 > instant.time[1] || (t0 == instant.time[0] && t1 == instant.time[1])) continue;
    // Cannot go below zero, as neither core's time exceeds the instant's here.
    if (now - (t0 + t1) >= depth && (!deep || t0 + t1 > most)) deep = id, most = t0 + t1;
  }
  if (deep) return index_of(*deep);
  // Else the earliest: going up from the epoch's lowest instant, core 0's times rise.
  std::optional<std::uint64_t> earliest;
  std::uint64_t least = 0;
  for (auto it = kept_.lower_bound({epoch, 0, 0}); it != kept_.end(); ++it) {
    const auto [e, t0, t1] = it->first;
    // A board time is at least its t0, so once t0 reaches the least sum found, no later entry can
    // be lower.
    if (e != epoch || t0 > instant.time[0] || (earliest && t0 >= least)) break;
    if (t1 > instant.time[1] || (t0 == instant.time[0] && t1 == instant.time[1])) continue;
    if (!earliest || t0 + t1 < least) earliest = it->second, least = t0 + t1;
  }
  if (!earliest) return std::nullopt;
  return index_of(*earliest);
}

void History::restore(std::size_t index, std::span<std::uint8_t> region) const {
  std::size_t whole = index;
  while (checkpoints_[whole].whole.empty()) --whole;  // the oldest is always whole
  const std::size_t n = std::min(region.size(), shadow_.size());
  std::memcpy(region.data(), checkpoints_[whole].whole.data(), n);
  // Applied in recording order, so a chunk changed more than once ends with its newest bytes.
  for (std::size_t i = whole + 1; i <= index; ++i)
    for (const Chunk& chunk : checkpoints_[i].changed)
      std::memcpy(&region[chunk.offset], chunk.bytes.data(), std::min(kChunk, n - chunk.offset));
}

}  // namespace simboard
