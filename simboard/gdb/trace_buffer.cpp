/*
 * Encodes trace frames as big-endian bytes, stores them in a ring and decodes them again.
 * FrameBuilder fills one frame: begin, then the add calls, then finish, which writes the length
 * into the header. TraceBuffer::add copies the result into the ring and records its place in
 * index_, oldest first. TraceFrame is a view into the ring that finds registers, memory and
 * variables by walking the blocks, so it must not be used after its frame is overwritten or the
 * ring is released.
 */
#include "trace_buffer.hpp"

#include <algorithm>

#include "byte_order.hpp"

namespace simboard::gdb {

namespace {
// Type byte, 64-bit address and 16-bit data length.
constexpr std::size_t kMemoryHeader = 1 + 8 + 2;
constexpr std::size_t kVariableBlock = 1 + 4 + 8;
constexpr std::size_t kMaxMemoryBlock = 0xffff;  // the length field's limit
}  // namespace

// A visitor of each block: visit(type, block bytes after the type byte); false ends
// the walk. A frame written by FrameBuilder is well formed; a cut block ends it.
template <typename Visit>
void TraceFrame::blocks(Visit visit) const {
  // The sizes below leave out the type byte. An 'M' block with 4 data bytes has size 10 + 4 = 14,
  // and the next block starts 15 bytes on. The length field lies at 9, after the type and the
  // address, and is read only if the whole block header is there.
  std::size_t at = TraceBuffer::kHeaderSize;
  while (at < bytes_.size()) {
    const char type = static_cast<char>(bytes_[at]);
    std::size_t size = 0;
    if (type == 'R') size = kRegisterBlockSize;
    else if (type == 'V') size = kVariableBlock - 1;
    else if (type == 'M' && at + kMemoryHeader <= bytes_.size())
      size = kMemoryHeader - 1 + load_be(bytes_.subspan(at + 9, 2));
    else return;
    if (at + 1 + size > bytes_.size()) return;
    if (!visit(type, bytes_.subspan(at + 1, size))) return;
    at += 1 + size;
  }
}

std::uint16_t TraceFrame::tracepoint() const { return static_cast<std::uint16_t>(load_be(bytes_.first(2))); }

std::optional<std::span<const std::uint8_t>> TraceFrame::registers() const {
  std::optional<std::span<const std::uint8_t>> found;
  blocks([&](char type, std::span<const std::uint8_t> block) {
    if (type == 'R') found = block;
    return !found;
  });
  return found;
}

// Copies from the first block that holds the address and returns how many bytes were found from
// there on without a gap. With blocks at 0x1000 and 0x1010 of 16 bytes each, a read of 32 bytes at
// 0x1000 takes 16 from the first and 16 from the recursive call. The recursion ends because it
// runs only after progress, with a shorter output.
std::size_t TraceFrame::read(std::uint32_t address, std::span<std::uint8_t> out) const {
  std::size_t copied = 0;
  blocks([&](char type, std::span<const std::uint8_t> block) {
    if (type != 'M') return true;
    const std::uint64_t start = load_be(block.first(8));
    const auto data = block.subspan(10);
    if (address < start || address >= start + data.size()) return true;
    copied = std::min(out.size(), static_cast<std::size_t>(start + data.size() - address));
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(address - start), copied, out.begin());
    return false;
  });
  if (copied != 0 && copied < out.size())  // the rest may be in a block of its own
    copied += read(address + static_cast<std::uint32_t>(copied), out.subspan(copied));
  return copied;
}

std::optional<std::int64_t> TraceFrame::variable(std::uint32_t number) const {
  std::optional<std::int64_t> found;
  blocks([&](char type, std::span<const std::uint8_t> block) {
    if (type == 'V' && load_be(block.first(4)) == number) found = static_cast<std::int64_t>(load_be(block.subspan(4)));
    return true;  // the last one collected counts
  });
  return found;
}

std::vector<TraceFrame::Range> TraceFrame::memory() const {
  std::vector<Range> ranges;
  blocks([&](char type, std::span<const std::uint8_t> block) {
    if (type == 'M') ranges.push_back({load_be(block.first(8)), static_cast<std::uint32_t>(block.size() - 10)});
    return true;
  });
  return ranges;
}

std::vector<std::uint32_t> TraceFrame::variables() const {
  std::vector<std::uint32_t> numbers;
  blocks([&](char type, std::span<const std::uint8_t> block) {
    if (type == 'V') numbers.push_back(static_cast<std::uint32_t>(load_be(block.first(4))));
    return true;
  });
  return numbers;
}

void FrameBuilder::begin(std::uint16_t tracepoint) {
  // The buffer is reused from frame to frame. The header is zeroed now, and its length field is
  // filled by finish, when the size is known.
  bytes_.assign(TraceBuffer::kHeaderSize, 0);
  store_be(std::span(bytes_).first(2), tracepoint);
  has_registers_ = false;
}

void FrameBuilder::add_registers(std::span<const std::uint32_t> values) {
  // Register blocks have a fixed size and a frame holds one at most, so a repeated collect action
  // adds nothing.
  if (has_registers_) return;
  bytes_.push_back('R');
  for (std::uint32_t value : values) {
    bytes_.resize(bytes_.size() + 4);
    store_be(std::span(bytes_).last(4), value);
  }
  has_registers_ = true;
}

void FrameBuilder::add_memory(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  // 0x10000 bytes become a block of 0xffff and one of a single byte at address + 0xffff;
  // TraceFrame::read joins them again. Empty input adds no block.
  for (std::size_t at = 0; at < bytes.size(); at += kMaxMemoryBlock) {
    const auto part = bytes.subspan(at, std::min(kMaxMemoryBlock, bytes.size() - at));
    bytes_.push_back('M');
    bytes_.resize(bytes_.size() + 10);
    store_be(std::span(bytes_).last(10).first(8), address + at);
    store_be(std::span(bytes_).last(2), part.size());
    bytes_.insert(bytes_.end(), part.begin(), part.end());
  }
}

void FrameBuilder::add_variable(std::uint32_t number, std::int64_t value) {
  bytes_.push_back('V');
  bytes_.resize(bytes_.size() + 12);
  store_be(std::span(bytes_).last(12).first(4), number);
  store_be(std::span(bytes_).last(8), static_cast<std::uint64_t>(value));
}

std::span<const std::uint8_t> FrameBuilder::finish() {
  // The length counts the blocks without the header. The returned view is of the builder's own
  // bytes and holds until the builder is changed again.
  store_be(std::span(bytes_).subspan(2, 4), bytes_.size() - TraceBuffer::kHeaderSize);
  return bytes_;
}

void TraceBuffer::configure(std::size_t capacity, bool circular) {
  clear();
  // The ring is kept if the capacity is unchanged; otherwise add allocates it at the new size when
  // the next frame comes.
  if (capacity != capacity_) ring_.reset();
  capacity_ = capacity;
  circular_ = circular;
}

void TraceBuffer::clear() {
  index_.clear();
  used_ = 0;
  created_ = 0;
  // Logical positions restart together with the index. The ring's old bytes stay but can no longer
  // be reached.
  logical_end_ = 0;
}

bool TraceBuffer::overlaps_oldest(std::size_t at, std::size_t size) const {
  if (index_.empty()) return false;
  const Entry& oldest = index_.front();
  return at < oldest.at + std::size_t{oldest.size} && oldest.at < at + size;
}

void TraceBuffer::drop_oldest() {
  used_ -= index_.front().size;
  index_.pop_front();
}

// The new frame goes right after the newest, or to the start of the ring when it
// does not fit before the end (the oldest frames, between the newest and the end,
// go first then); the frames it covers are the oldest ones.
bool TraceBuffer::add(std::span<const std::uint8_t> frame, int core, std::uint32_t pc) {
  if (frame.size() > capacity_) return false;
  if (!ring_) ring_ = std::make_unique_for_overwrite<std::uint8_t[]>(capacity_);
  std::size_t at = index_.empty() ? 0 : index_.back().at + std::size_t{index_.back().size};
  if (at + frame.size() > capacity_) {
    // With capacity 100, the oldest frame at 40 to 80 and the newest at 0 to 40, a frame of 70
    // does not fit at 40. The one at 40 is dropped first, then the one at 0 by the overlap loop.
    // Dropping from the front keeps index_ in order of age.
    while (!index_.empty() && index_.front().at >= at) {
      if (!circular_) return false;
      drop_oldest();
    }
    at = 0;
  }
  while (overlaps_oldest(at, frame.size())) {
    if (!circular_) return false;
    drop_oldest();
  }
  std::copy(frame.begin(), frame.end(), ring_.get() + at);
  // The logical position keeps growing when the ring wraps, so read can search index_ by it.
  index_.push_back({.logical = logical_end_, .at = static_cast<std::uint32_t>(at),
                    .size = static_cast<std::uint32_t>(frame.size()), .pc = pc,
                    .core = static_cast<std::uint8_t>(core)});
  logical_end_ += frame.size();
  used_ += frame.size();
  ++created_;
  return true;
}

TraceFrame TraceBuffer::frame(std::size_t number) const {
  // The number counts from the oldest frame still held, so it shifts when one is dropped; at
  // throws for a number out of range.
  const Entry& entry = index_.at(number);
  return TraceFrame(std::span<const std::uint8_t>(ring_.get() + entry.at, entry.size), entry.core, entry.pc);
}

std::size_t TraceBuffer::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (index_.empty()) return 0;
  const std::uint64_t base = index_.front().logical;
  // Offsets count from the oldest frame held. The search finds the first frame that starts after
  // the target, and the one before it contains the target. With frames at logical 100 and 140,
  // offset 50 means 150, which is byte 10 of the second.
  auto it = std::upper_bound(index_.begin(), index_.end(), base + offset,
                             [](std::uint64_t logical, const Entry& entry) { return logical < entry.logical; });
  if (it == index_.begin()) return 0;
  --it;
  std::size_t copied = 0;
  std::uint64_t within = base + offset - it->logical;
  for (; it != index_.end() && copied < out.size(); ++it, within = 0) {
    // An offset beyond the last frame is skipped here, and the read returns 0.
    if (within >= it->size) continue;
    const std::size_t part = std::min<std::size_t>(it->size - within, out.size() - copied);
    std::copy_n(ring_.get() + it->at + within, part, out.begin() + static_cast<std::ptrdiff_t>(copied));
    copied += part;
  }
  return copied;
}

}  // namespace simboard::gdb
