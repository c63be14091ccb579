// Owned file descriptors for the server's sockets: the listening socket, one client
// connection, and a wake-up event that lets another thread interrupt a wait.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace simboard::gdb {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release();

 private:
  int fd_ = -1;
};

// A level-triggered flag another thread can raise to end a wait at once.
class WakeEvent {
 public:
  WakeEvent();
  void raise();
  void clear();
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

class TcpStream {
 public:
  explicit TcpStream(UniqueFd fd, std::string peer);

  // Bytes received; 0 when the peer closed or the connection broke.
  std::size_t read_some(std::span<char> buffer);
  // False when the connection broke; never raises SIGPIPE.
  bool write_all(std::string_view bytes);
  void shutdown();
  // The peer has closed its end (or the connection broke); does not wait.
  bool hung_up() const;

  int fd() const { return fd_.get(); }
  const std::string& peer() const { return peer_; }

 private:
  UniqueFd fd_;
  std::string peer_;
};

class TcpListener {
 public:
  // Binds host:port (numeric address or name; port 0 picks a free one) with
  // address reuse, and listens.
  static std::expected<TcpListener, std::string> open(const std::string& host, std::uint16_t port);

  // The next waiting client, without blocking; nullopt when none is waiting.
  std::optional<TcpStream> accept();

  std::uint16_t port() const { return port_; }
  const std::string& address() const { return address_; }  // "127.0.0.1:1234", "[::1]:1234"
  // Bound to a loopback address only: reachable from this machine alone.
  bool loopback() const { return loopback_; }
  int fd() const { return fd_.get(); }

 private:
  TcpListener(UniqueFd fd, std::uint16_t port, std::string address, bool loopback)
      : fd_(std::move(fd)), port_(port), address_(std::move(address)), loopback_(loopback) {}

  UniqueFd fd_;
  std::uint16_t port_;
  std::string address_;
  bool loopback_;
};

// Waits until one of fds (at most 32) is readable or closed, or the timeout passes;
// a negative timeout waits without limit. Bit i of the result tells about fds[i].
std::uint32_t wait_readable(std::span<const int> fds, std::chrono::milliseconds timeout);

}  // namespace simboard::gdb
