/*
 * Wraps outgoing payloads into packets and decodes the incoming byte stream into events. Outgoing
 * payloads are framed as given, so a caller must escape '#' and '$' in them first. FrameDecoder
 * keeps its place in a packet between feed() calls, so a packet may arrive in pieces, or several
 * in one read. finish() judges each packet whose checksum digits are both valid hex, and events
 * wait in arrival order until next() takes them. Binary escapes are left in the decoded payload.
 */
#include "framing.hpp"

#include "hex.hpp"

namespace simboard::gdb {

namespace {
constexpr char kRepeat = '*';
constexpr int kRepeatBias = 29;           // count character - 29 = extra copies
constexpr char kFirstCount = ' ';         // 3 extra copies
constexpr char kLastCount = '~';          // 97 extra copies
}  // namespace

std::uint8_t checksum(std::string_view payload) {
  unsigned sum = 0;
  for (char c : payload) sum += static_cast<std::uint8_t>(c);
  return static_cast<std::uint8_t>(sum);
}

namespace {
std::string framed(char start, std::string_view payload) {
  std::string out;
  out.reserve(payload.size() + 4);
  out += start;
  out += payload;
  out += '#';
  std::uint8_t sum = checksum(payload);
  out += encode_hex(std::span(&sum, 1));
  return out;
}
}  // namespace

std::string frame(std::string_view payload) { return framed('$', payload); }

std::string frame_notification(std::string_view payload) { return framed('%', payload); }

std::expected<std::string, FrameError> expand_run_length(std::string_view raw, std::size_t max_size) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != kRepeat) {
      out += raw[i];
    } else {
      if (out.empty() || i + 1 == raw.size()) return std::unexpected(FrameError::Malformed);
      char count = raw[++i];
      // '#' and '$' would stand for 6 and 7 copies but are framing characters, so they cannot be
      // counts.
      if (count < kFirstCount || count > kLastCount || count == '#' || count == '$')
        return std::unexpected(FrameError::Malformed);
      // "0*%" becomes nine zeros: '%' is 37, and 37 - 29 = 8 more copies of the last character
      // written.
      out.append(static_cast<std::size_t>(count - kRepeatBias), out.back());
    }
    // Checked after each step, so the text overshoots max_size by at most one run before the loop
    // ends.
    if (out.size() > max_size) return std::unexpected(FrameError::TooLong);
  }
  return out;
}

void FrameDecoder::feed(std::string_view bytes) {
  for (char c : bytes) feed_byte(c);
}

std::optional<FrameEvent> FrameDecoder::next() {
  if (events_.empty()) return std::nullopt;
  FrameEvent event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void FrameDecoder::feed_byte(char c) {
  switch (state_) {
    case State::Idle:
      // Anything else between packets is line noise.
      if (c == '$') {
        state_ = State::Payload;
        raw_.clear();
        too_long_ = false;
        sum_ = 0;
      } else if (c == '+') {
        events_.push_back({FrameEvent::Kind::Ack, {}});
      } else if (c == '-') {
        events_.push_back({FrameEvent::Kind::Nack, {}});
      } else if (c == kInterruptByte) {
        events_.push_back({FrameEvent::Kind::Interrupt, {}});
      }
      return;
    case State::Payload:
      if (c == '#') {
        state_ = State::ChecksumHigh;
      } else if (c == '$') {
        // A new start inside a packet: the sender gave up on the old one.
        raw_.clear();
        too_long_ = false;
        sum_ = 0;
      } else {
        // Sums the bytes as received, before run-length expansion.
        sum_ = static_cast<std::uint8_t>(sum_ + static_cast<std::uint8_t>(c));
        // Past the limit only the checksum is kept, so that a damaged packet
        // is still told apart from an intact one that is too long.
        if (raw_.size() < max_payload_)
          raw_ += c;
        else
          too_long_ = true;
      }
      return;
    case State::ChecksumHigh: {
      auto digit = hex_digit(c);
      // A bad first digit is only noted: the second character still has to be consumed, or a '+'
      // there would be read as an acknowledgement.
      checksum_digits_valid_ = digit.has_value();
      received_high_ = digit.value_or(0);
      state_ = State::ChecksumLow;
      return;
    }
    case State::ChecksumLow: {
      auto digit = hex_digit(c);
      state_ = State::Idle;
      if (!checksum_digits_valid_ || !digit) {
        events_.push_back({FrameEvent::Kind::BadChecksum, {}});
        return;
      }
      finish(static_cast<std::uint8_t>(received_high_ << 4 | *digit));
      return;
    }
  }
}

void FrameDecoder::finish(std::uint8_t received_sum) {
  // The checksum is judged first, since damage could also have changed the length. too_long_ is
  // tested before the expansion because raw_ is then cut short.
  if (received_sum != sum_) {
    events_.push_back({FrameEvent::Kind::BadChecksum, {}});
  } else if (too_long_) {
    events_.push_back({FrameEvent::Kind::TooLong, {}});
  } else if (auto payload = expand_run_length(raw_, max_payload_)) {
    events_.push_back({FrameEvent::Kind::Packet, std::move(*payload)});
  } else if (payload.error() == FrameError::TooLong) {
    events_.push_back({FrameEvent::Kind::TooLong, {}});
  } else {
    events_.push_back({FrameEvent::Kind::Malformed, {}});
  }
  raw_.clear();
}

}  // namespace simboard::gdb
