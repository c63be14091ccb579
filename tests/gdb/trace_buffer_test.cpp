// The trace buffer: frames in the trace file's layout, a linear buffer that fills,
// a circular one that drops its oldest frames, and the frames read back as one
// run of bytes (qTBuffer) from any offset.
#include "trace_buffer.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace simboard::gdb {
namespace {

// A frame of tracepoint `number` with `payload` bytes of memory at 0x1000 + number.
std::vector<std::uint8_t> frame_of(std::uint16_t number, std::size_t payload) {
  FrameBuilder builder;
  builder.begin(number);
  std::vector<std::uint8_t> bytes(payload);
  // The payload counts up from the low byte of the number: frame_of(7, 20) holds 7 to 26. Frames
  // with different numbers start with different bytes, so a mix-up shows in the data.
  std::iota(bytes.begin(), bytes.end(), static_cast<std::uint8_t>(number));
  builder.add_memory(0x1000u + number, bytes);
  const auto frame = builder.finish();
  return {frame.begin(), frame.end()};
}

// Keeps the buffer's own frame order, index 0 being the oldest, so one comparison checks both
// which frames are left and their order.
std::vector<std::uint16_t> tracepoints(const TraceBuffer& buffer) {
  std::vector<std::uint16_t> numbers;
  for (std::size_t i = 0; i < buffer.frames(); ++i) numbers.push_back(buffer.frame(i).tracepoint());
  return numbers;
}

TEST(TraceFrame, LaysOutBlocksAsTheTraceFileDoes) {
  FrameBuilder builder;
  builder.begin(0x0102);
  const std::uint32_t registers[17] = {0x11223344, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0x20258, 0x800002d3};
  builder.add_registers(registers);
  const std::uint8_t mcount[] = {0, 0, 0, 7};
  builder.add_memory(0x23c60, mcount);
  builder.add_variable(3, -2);
  const auto bytes = builder.finish();
  // Two bytes of tracepoint number, four of length, the block letter and the first register make
  // 11.
  const std::vector<std::uint8_t> head(bytes.begin(), bytes.begin() + 11);
  // The length leaves out the six header bytes: 69 for registers, 11 + 4 for memory and 13 for the
  // variable give 97. Numbers are big-endian.
  EXPECT_EQ((std::vector<std::uint8_t>{0x01, 0x02, 0, 0, 0, 1 + 68 + 15 + 13, 'R', 0x11, 0x22, 0x33, 0x44}), head);

  const TraceFrame frame(bytes, 1, 0x20258);
  EXPECT_EQ(0x0102, frame.tracepoint());
  ASSERT_TRUE(frame.registers().has_value());
  EXPECT_EQ(68u, frame.registers()->size());
  std::uint8_t out[6] = {};
  // Six bytes are asked for but the block holds four, so a read returns the count it could fill
  // instead of failing.
  EXPECT_EQ(4u, frame.read(0x23c60, out)) << "only what was collected";
  EXPECT_EQ(7, out[3]);
  // Starting two bytes into the block leaves two; the next read starts just past its end and gets
  // none.
  EXPECT_EQ(2u, frame.read(0x23c62, out));
  EXPECT_EQ(0u, frame.read(0x23c64, out));
  EXPECT_EQ(std::optional<std::int64_t>(-2), frame.variable(3));
  EXPECT_EQ(std::nullopt, frame.variable(4));
  ASSERT_EQ(1u, frame.memory().size());
  EXPECT_EQ(0x23c60u, frame.memory()[0].address);
}

TEST(TraceFrame, SplitsMemoryOverTheBlockLimitAndReadsAcrossBlocks) {
  FrameBuilder builder;
  builder.begin(1);
  // A memory block has a two-byte length, at most 0xffff, so 0x10010 bytes cannot go into one
  // block.
  std::vector<std::uint8_t> big(0x10010, 0xab);
  builder.add_memory(0x100000, big);
  const auto bytes = builder.finish();
  const TraceFrame frame(bytes, 0, 0);
  EXPECT_EQ(2u, frame.memory().size());
  // 0xfff0 + 0x20 is 0x10010, so the read ends exactly at the last collected byte.
  std::vector<std::uint8_t> out(0x20);
  EXPECT_EQ(0x20u, frame.read(0x100000 + 0xfff0, out)) << "across the two blocks";
}

TEST(TraceBuffer, LinearFillsCircularDropsTheOldest) {
  // Plan: frames of 6 + 11 + 20 = 37 bytes in a buffer of 100: two fit, the third
  // does not; circular, the third goes to the start and the first one goes.
  const auto frame = [](std::uint16_t number) { return frame_of(number, 20); };
  TraceBuffer linear(100);
  EXPECT_TRUE(linear.add(frame(1), 0, 0));
  EXPECT_TRUE(linear.add(frame(2), 0, 0));
  // A third frame would need 111 bytes. The refusal must leave the first two frames as they were.
  EXPECT_FALSE(linear.add(frame(3), 0, 0));
  EXPECT_EQ((std::vector<std::uint16_t>{1, 2}), tracepoints(linear));
  EXPECT_EQ(74u, linear.used());

  TraceBuffer circular(100);
  circular.configure(100, true);
  // Odd frames land at the start and even ones at byte 37, so at the end 7 lies before 6 in
  // storage though 6 is older.
  for (std::uint16_t number = 1; number <= 7; ++number) {
    SCOPED_TRACE(number);
    EXPECT_TRUE(circular.add(frame(number), number % 2, 0));
    EXPECT_LE(circular.used(), 100u);
    EXPECT_EQ(number, circular.frame(circular.frames() - 1).tracepoint()) << "the newest is kept";
  }
  EXPECT_EQ((std::vector<std::uint16_t>{6, 7}), tracepoints(circular));
  // Dropped frames still count as created.
  EXPECT_EQ(7u, circular.created());
  EXPECT_EQ(0, circular.frame(0).core());
  EXPECT_EQ(1, circular.frame(1).core());
  std::uint8_t byte[1] = {};
  EXPECT_EQ(1u, circular.frame(1).read(0x1007, byte));
  EXPECT_EQ(7, byte[0]) << "its bytes are its own after the ring wrapped";

  // At 117 bytes it would not fit even with every other frame dropped.
  EXPECT_FALSE(circular.add(frame_of(9, 100), 0, 0)) << "larger than the whole buffer";
}

TEST(TraceBuffer, ReadsTheFramesAsOneRunOfBytes) {
  TraceBuffer buffer(1000);
  // The 40 frames take 40 * 17 + 820 = 1500 bytes, so the oldest must go.
  buffer.configure(1000, true);
  std::vector<std::uint8_t> all;
  for (std::uint16_t number = 1; number <= 40; ++number) {
    const auto frame = frame_of(number, number);  // frames of different sizes
    ASSERT_TRUE(buffer.add(frame, 0, 0));
    all.insert(all.end(), frame.begin(), frame.end());
  }
  // Only the frames kept, oldest first.
  std::size_t dropped = 0;
  // Each dropped frame took 17 bytes plus its payload; were frame 3 the oldest left, this would be
  // 18 + 19 = 37.
  for (std::uint16_t number = 1; number < buffer.frame(0).tracepoint(); ++number) dropped += 6 + 11 + number;
  const std::vector<std::uint8_t> kept(all.begin() + static_cast<std::ptrdiff_t>(dropped), all.end());
  // Offset 5 is inside the first header, 17 is the first payload byte, and the last leaves only
  // three bytes to read. No frame exceeds 57 bytes, so the 64-byte reads cross frame boundaries.
  for (std::size_t offset : {std::size_t{0}, std::size_t{5}, std::size_t{17}, kept.size() - 3}) {
    SCOPED_TRACE(offset);
    std::vector<std::uint8_t> out(64);
    const std::size_t read = buffer.read(offset, out);
    ASSERT_EQ(std::min<std::size_t>(64, kept.size() - offset), read);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(read),
                           kept.begin() + static_cast<std::ptrdiff_t>(offset)));
  }
  std::vector<std::uint8_t> out(8);
  EXPECT_EQ(0u, buffer.read(kept.size(), out)) << "at the end";
}

}  // namespace
}  // namespace simboard::gdb
