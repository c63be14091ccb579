#include "history.hpp"

#include <algorithm>
#include <cstring>

namespace simboard {

History::History(std::uint32_t base, std::size_t size, std::size_t limit)
    : base_(base), limit_(limit), shadow_((size + kChunk - 1) / kChunk * kChunk) {
  bytes_ = shadow_.size();
}

void History::record(const BoardSnapshot& board, std::span<const std::uint8_t> region) {
  discard_after(board.board_time());
  if (!checkpoints_.empty() && checkpoints_.back().board.board_time() == board.board_time()) drop_newest();
  Checkpoint c{.board = board, .whole = {}, .changed = {}};
  const std::size_t n = std::min(region.size(), shadow_.size());
  if (checkpoints_.size() % kWholeCopyEvery == 0) {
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
  std::memcpy(shadow_.data(), region.data(), n);
  bytes_ += c.bytes();
  checkpoints_.push_back(std::move(c));
  while (bytes_ > limit_ && checkpoints_.size() > 2) drop_oldest();
}

void History::discard_after(std::uint64_t time) {
  bool dropped = false;
  while (!checkpoints_.empty() && checkpoints_.back().board.board_time() > time) {
    drop_newest();
    dropped = true;
  }
  if (dropped && !checkpoints_.empty()) restore(checkpoints_.size() - 1, shadow_);
}

void History::drop_newest() {
  bytes_ -= checkpoints_.back().bytes();
  checkpoints_.pop_back();
}

// The second oldest becomes a whole copy before the oldest goes.
void History::drop_oldest() {
  Checkpoint& next = checkpoints_[1];
  if (next.whole.empty()) {
    std::vector<std::uint8_t> whole(shadow_.size());
    restore(1, whole);
    bytes_ -= next.bytes();
    next.whole = std::move(whole);
    next.changed.clear();
    bytes_ += next.bytes();
  }
  bytes_ -= checkpoints_.front().bytes();
  checkpoints_.pop_front();
}

std::optional<std::size_t> History::before(std::uint64_t time) const {
  for (std::size_t i = checkpoints_.size(); i-- > 0;)
    if (checkpoints_[i].board.board_time() < time) return i;
  return std::nullopt;
}

std::optional<std::size_t> History::before(std::uint64_t time, int core, std::uint64_t core_time) const {
  for (std::size_t i = checkpoints_.size(); i-- > 0;) {
    const BoardSnapshot& b = checkpoints_[i].board;
    if (b.board_time() < time && b.cores[static_cast<std::size_t>(core)].time <= core_time) return i;
  }
  return std::nullopt;
}

void History::restore(std::size_t index, std::span<std::uint8_t> region) const {
  std::size_t whole = index;
  while (checkpoints_[whole].whole.empty()) --whole;  // the oldest is always whole
  const std::size_t n = std::min(region.size(), shadow_.size());
  std::memcpy(region.data(), checkpoints_[whole].whole.data(), n);
  for (std::size_t i = whole + 1; i <= index; ++i)
    for (const Chunk& chunk : checkpoints_[i].changed)
      std::memcpy(&region[chunk.offset], chunk.bytes.data(), std::min(kChunk, n - chunk.offset));
}

}  // namespace simboard
