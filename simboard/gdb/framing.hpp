// Packet framing of the remote protocol: `$payload#cs` with a modulo-256 checksum,
// the one-byte acknowledgements `+` and `-`, and the interrupt byte 0x03 between
// packets. The decoder is fed whatever the socket delivers and yields whole events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace simboard::gdb {

inline constexpr char kInterruptByte = '\x03';

std::uint8_t checksum(std::string_view payload);
std::string frame(std::string_view payload);  // "$payload#cs"
std::string frame_notification(std::string_view payload);  // "%payload#cs", never acknowledged

enum class FrameError { Malformed, TooLong };
// Expands the run-length encoding `c*N` (N - 29 more copies of c) of a received
// payload; fails on a count out of range or when the result exceeds max_size.
std::expected<std::string, FrameError> expand_run_length(std::string_view raw, std::size_t max_size);

struct FrameEvent {
  enum class Kind {
    Packet,       // payload holds the decoded packet
    BadChecksum,  // a packet arrived damaged: ask for it again
    TooLong,      // arrived intact but longer than the payload limit
    Malformed,    // arrived intact but its run-length encoding is invalid
    Ack,
    Nack,
    Interrupt,
  };
  Kind kind;
  std::string payload;
};

class FrameDecoder {
 public:
  explicit FrameDecoder(std::size_t max_payload) : max_payload_(max_payload) {}

  void feed(std::string_view bytes);
  std::optional<FrameEvent> next();

 private:
  enum class State { Idle, Payload, ChecksumHigh, ChecksumLow };

  void feed_byte(char c);
  void finish(std::uint8_t received_sum);

  std::size_t max_payload_;
  State state_ = State::Idle;
  std::string raw_;
  bool too_long_ = false;
  std::uint8_t sum_ = 0;
  std::uint8_t received_high_ = 0;
  bool checksum_digits_valid_ = true;
  std::deque<FrameEvent> events_;
};

}  // namespace simboard::gdb
