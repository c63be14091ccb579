// The trace frames of a run, bounded: each frame in the layout of GDB's trace file
// (a 2-byte tracepoint number, a 4-byte size, then blocks: 'R' registers as a `g`
// packet has them, 'M' 8-byte address, 2-byte length and the bytes, 'V' 4-byte
// number and 8-byte value; all in the target's byte order, big-endian), so that
// qTBuffer hands them out as they are. Frames lie one after the other in a ring of
// bytes; a circular buffer drops its oldest frames for a new one, a linear one is
// full instead. Frame 0 is the oldest kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace simboard::gdb {

inline constexpr std::size_t kRegisterBlockSize = 17 * 4;  // r0..r15, cpsr

// One frame's bytes and what is known of it without reading them.
class TraceFrame {
 public:
  TraceFrame(std::span<const std::uint8_t> bytes, int core, std::uint32_t pc)
      : bytes_(bytes), core_(core), pc_(pc) {}
  std::uint16_t tracepoint() const;
  int core() const { return core_; }
  std::uint32_t pc() const { return pc_; }  // where the core stood when collected

  std::optional<std::span<const std::uint8_t>> registers() const;
  // Collected bytes at address, from there on as far as they were collected
  // (possibly none).
  std::size_t read(std::uint32_t address, std::span<std::uint8_t> out) const;
  std::optional<std::int64_t> variable(std::uint32_t number) const;
  struct Range {
    std::uint64_t address;
    std::uint32_t length;
  };
  std::vector<Range> memory() const;
  std::vector<std::uint32_t> variables() const;

 private:
  template <typename Visit>
  void blocks(Visit visit) const;
  std::span<const std::uint8_t> bytes_;
  int core_;
  std::uint32_t pc_;
};

// Builds one frame's bytes before it goes into the buffer.
class FrameBuilder {
 public:
  void begin(std::uint16_t tracepoint);
  void add_registers(std::span<const std::uint32_t> values);  // kRegisterBlockSize / 4 of them
  void add_memory(std::uint32_t address, std::span<const std::uint8_t> bytes);
  void add_variable(std::uint32_t number, std::int64_t value);
  bool has_registers() const { return has_registers_; }
  std::span<const std::uint8_t> finish();

 private:
  std::vector<std::uint8_t> bytes_;
  bool has_registers_ = false;
};

class TraceBuffer {
 public:
  static constexpr std::size_t kHeaderSize = 6;

  explicit TraceBuffer(std::size_t capacity) : capacity_(capacity) {}
  // Empties it.
  void configure(std::size_t capacity, bool circular);
  void clear();
  std::size_t capacity() const { return capacity_; }
  bool circular() const { return circular_; }

  // False when the frame does not fit: the buffer is linear and full, or the frame
  // is larger than the whole buffer.
  bool add(std::span<const std::uint8_t> frame, int core, std::uint32_t pc);

  std::size_t frames() const { return index_.size(); }
  std::uint64_t created() const { return created_; }
  std::size_t used() const { return used_; }  // bytes of the frames kept
  std::size_t free() const { return capacity_ - used_; }
  TraceFrame frame(std::size_t number) const;
  // The frames' bytes as if they lay one after the other from offset 0; fewer than
  // out.size() at the end.
  std::size_t read(std::uint64_t offset, std::span<std::uint8_t> out) const;

 private:
  struct Entry {
    std::uint64_t logical;  // where it starts among all frames ever added
    std::uint32_t at;       // where it lies in the ring
    std::uint32_t size;
    std::uint32_t pc;
    std::uint8_t core;
  };
  bool overlaps_oldest(std::size_t at, std::size_t size) const;
  void drop_oldest();

  std::size_t capacity_;
  bool circular_ = false;
  std::unique_ptr<std::uint8_t[]> ring_;  // allocated at the first frame, touched as frames come
  std::deque<Entry> index_;
  std::size_t used_ = 0;
  std::uint64_t created_ = 0;
  std::uint64_t logical_end_ = 0;
};

}  // namespace simboard::gdb
