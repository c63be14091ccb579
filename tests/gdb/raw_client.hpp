// A bare remote-protocol client over a loopback socket, to send the server exactly
// the bytes a test wants, well formed or not.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "framing.hpp"
#include "hex.hpp"
#include "socket.hpp"

namespace simboard::gdb::testing {

class RawClient {
 public:
  explicit RawClient(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("connect failed");
    int on = 1;
    ::setsockopt(fd_.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    set_timeout(std::chrono::milliseconds(3000));
  }

  void set_timeout(std::chrono::milliseconds timeout) {
    timeval limit{.tv_sec = timeout.count() / 1000, .tv_usec = (timeout.count() % 1000) * 1000};
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }

  void send_raw(std::string_view bytes) {
    if (::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("send failed");
  }
  void send_packet(std::string_view payload) { send_raw(frame(payload)); }

  // The next byte; nullopt on timeout or when the server closed the connection.
  std::optional<char> read_byte() {
    if (!pending_.empty()) {
      char c = pending_.front();
      pending_.erase(0, 1);
      return c;
    }
    char c;
    auto received = ::recv(fd_.get(), &c, 1, 0);
    if (received == 1) return c;
    closed_ = received == 0;
    return std::nullopt;
  }

  // The next packet's payload, acknowledged in ack mode; acks before it are skipped.
  // nullopt on timeout, closed connection or a damaged packet.
  std::optional<std::string> read_packet() {
    std::optional<char> c;
    while ((c = read_byte()) && *c != '$') {
    }
    if (!c) return std::nullopt;
    std::string payload;
    while ((c = read_byte()) && *c != '#') payload += *c;
    auto high = read_byte(), low = read_byte();
    if (!c || !high || !low) return std::nullopt;
    auto sum = parse_hex_u32(std::string{*high, *low});
    if (!sum || *sum != checksum(payload)) return std::nullopt;
    if (ack_mode) send_raw("+");
    return payload;
  }

  // Sends a packet and returns the reply; in ack mode the server's '+' must come first.
  std::optional<std::string> request(std::string_view payload) {
    send_packet(payload);
    if (ack_mode && read_byte() != '+') return std::nullopt;
    return read_packet();
  }

  // Waits for the server to close the connection, ignoring what comes before.
  bool closed_by_server() {
    while (read_byte()) {
    }
    return closed_;
  }

  // Nothing arrives within the wait.
  bool silent_for(std::chrono::milliseconds wait) {
    set_timeout(wait);
    auto c = read_byte();
    set_timeout(std::chrono::milliseconds(3000));
    if (c) pending_.insert(pending_.begin(), *c);
    return !c && !closed_;
  }

  void close() { fd_ = UniqueFd(); }

  bool ack_mode = true;

 private:
  UniqueFd fd_;
  std::string pending_;
  bool closed_ = false;
};

}  // namespace simboard::gdb::testing
