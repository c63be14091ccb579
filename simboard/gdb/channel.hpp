// One client connection speaking packets: acknowledgements and retransmission in
// ack mode, none after QStartNoAckMode, the interrupt byte, and the payload limit
// that qSupported advertises.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framing.hpp"
#include "socket.hpp"

namespace simboard::gdb {

// The largest payload a client may send (PacketSize), after run-length expansion.
inline constexpr std::size_t kMaxPayload = 0x4000;

class PacketChannel {
 public:
  // A readable wake_fd ends any wait of receive() with Idle.
  PacketChannel(TcpStream stream, std::vector<int> wake_fds);

  struct Incoming {
    enum class Kind {
      Packet,     // payload holds it; already acknowledged
      Interrupt,  // 0x03 outside a packet
      TooLong,    // acknowledged, to be answered with an error
      Malformed,  // likewise
      Idle,       // nothing within the timeout, or a wake fd became readable
      Closed,
    };
    Kind kind;
    std::string payload;
  };

  // A negative timeout waits without limit. Damaged packets are asked for again
  // here and never surface.
  Incoming receive(std::chrono::milliseconds timeout);

  // Sends one packet; in ack mode waits for its '+' and sends it again on '-'.
  // False once the connection is gone.
  bool send(std::string_view payload);
  // Sends a notification (non-stop's %Stop), which the client does not acknowledge.
  bool notify(std::string_view payload);

  void set_ack_mode(bool on) { ack_mode_ = on; }
  bool connected() const { return !closed_; }
  const std::string& peer() const { return stream_.peer(); }
  const TcpStream& stream() const { return stream_; }
  void close();

 private:
  enum class Fill { Data, Idle, Closed };
  Fill fill(std::chrono::milliseconds timeout, bool with_wake_fds);
  bool wait_for_ack();

  TcpStream stream_;
  std::vector<int> wake_fds_;
  FrameDecoder decoder_{kMaxPayload};
  std::deque<FrameEvent> held_;  // arrived while send() waited for an ack
  bool ack_mode_ = true;
  bool closed_ = false;
};

}  // namespace simboard::gdb
