#include "channel.hpp"

#include <algorithm>
#include <array>

namespace simboard::gdb {

namespace {
constexpr std::chrono::milliseconds kAckTimeout{1000};
constexpr int kMaxRetransmits = 8;
}  // namespace

PacketChannel::PacketChannel(TcpStream stream, std::vector<int> wake_fds)
    : stream_(std::move(stream)), wake_fds_(std::move(wake_fds)) {}

void PacketChannel::close() {
  if (!closed_) stream_.shutdown();
  closed_ = true;
}

PacketChannel::Fill PacketChannel::fill(std::chrono::milliseconds timeout, bool with_wake_fds) {
  if (closed_) return Fill::Closed;
  std::vector<int> fds{stream_.fd()};
  if (with_wake_fds) fds.insert(fds.end(), wake_fds_.begin(), wake_fds_.end());
  if ((wait_readable(fds, timeout) & 1u) == 0) return Fill::Idle;

  std::array<char, 4096> buffer;
  std::size_t received = stream_.read_some(buffer);
  if (received == 0) {
    closed_ = true;
    return Fill::Closed;
  }
  decoder_.feed(std::string_view(buffer.data(), received));
  return Fill::Data;
}

PacketChannel::Incoming PacketChannel::receive(std::chrono::milliseconds timeout) {
  using Kind = Incoming::Kind;
  for (;;) {
    std::optional<FrameEvent> event;
    if (!held_.empty()) {
      event = std::move(held_.front());
      held_.pop_front();
    } else {
      event = decoder_.next();
    }
    if (!event) {
      Fill filled = fill(timeout, true);
      if (filled == Fill::Closed) return {Kind::Closed, {}};
      if (filled == Fill::Idle) return {Kind::Idle, {}};
      continue;
    }
    switch (event->kind) {
      case FrameEvent::Kind::Packet:
        if (ack_mode_ && !stream_.write_all("+")) closed_ = true;
        return {Kind::Packet, std::move(event->payload)};
      case FrameEvent::Kind::BadChecksum:
        // Without acks there is no way to ask again: the client's timeout tells it.
        if (ack_mode_ && !stream_.write_all("-")) closed_ = true;
        break;
      case FrameEvent::Kind::TooLong:
        if (ack_mode_ && !stream_.write_all("+")) closed_ = true;
        return {Kind::TooLong, {}};
      case FrameEvent::Kind::Malformed:
        if (ack_mode_ && !stream_.write_all("+")) closed_ = true;
        return {Kind::Malformed, {}};
      case FrameEvent::Kind::Interrupt:
        return {Kind::Interrupt, {}};
      case FrameEvent::Kind::Ack:
      case FrameEvent::Kind::Nack:
        break;  // stray: the ack of a reply is taken by send()
    }
    if (closed_) return {Kind::Closed, {}};
  }
}

bool PacketChannel::send(std::string_view payload) {
  if (closed_) return false;
  std::string framed = frame(payload);
  for (int attempt = 0; attempt <= kMaxRetransmits; ++attempt) {
    if (!stream_.write_all(framed)) {
      closed_ = true;
      return false;
    }
    if (!ack_mode_ || wait_for_ack()) return !closed_;
    if (closed_) return false;
  }
  close();  // a client that refuses every copy is not listening
  return false;
}

bool PacketChannel::notify(std::string_view payload) {
  if (closed_) return false;
  if (!stream_.write_all(frame_notification(payload))) closed_ = true;
  return !closed_;
}

// True when the packet counts as delivered, false on '-' (send it again).
bool PacketChannel::wait_for_ack() {
  auto deadline = std::chrono::steady_clock::now() + kAckTimeout;
  for (;;) {
    while (auto event = decoder_.next()) {
      if (event->kind == FrameEvent::Kind::Ack) return true;
      if (event->kind == FrameEvent::Kind::Nack) return false;
      if (event->kind == FrameEvent::Kind::Interrupt) {
        // Keep one: a flood of them means no more than one.
        bool held = std::any_of(held_.begin(), held_.end(),
                                [](const FrameEvent& e) { return e.kind == FrameEvent::Kind::Interrupt; });
        if (!held) held_.push_back(std::move(*event));
        continue;
      }
      // The client went on without acknowledging; keep what it sent.
      held_.push_back(std::move(*event));
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;  // no answer: take it as received rather than stall
    if (fill(left, false) == Fill::Closed) return true;
  }
}

}  // namespace simboard::gdb
