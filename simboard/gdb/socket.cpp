/*
 * Wraps Linux sockets and eventfd in owning types, and waits on several of them at once with poll.
 * TcpListener::open binds the listening socket, accept() turns each waiting connection into a
 * TcpStream, and a WakeEvent's descriptor can sit beside either in wait_readable so that another
 * thread can end the wait. The listening socket does not block but accepted ones do, so a reader
 * that must not hang calls wait_readable first.
 */
#include "socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>

namespace simboard::gdb {

namespace {

// Connections the kernel keeps waiting for accept(): a burst of clients (a script
// starting several) must each be answered, served or told the board is in use,
// rather than time out in SYN retries.
constexpr int kBacklog = 128;

// "host:port" for IPv4, "[host]:port" for IPv6, from a bound or peer address.
std::string format_address(const sockaddr* address, socklen_t length, std::uint16_t* port_out = nullptr) {
  std::array<char, NI_MAXHOST> host{};
  std::array<char, NI_MAXSERV> service{};
  // Numeric flags avoid name lookups and make the service text plain digits, which the conversion
  // below relies on. On failure port_out keeps the caller's value.
  if (getnameinfo(address, length, host.data(), host.size(), service.data(), service.size(),
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return "?";
  if (port_out) *port_out = static_cast<std::uint16_t>(std::stoul(service.data()));
  std::string text = host.data();
  if (address->sa_family == AF_INET6) text = "[" + text + "]";
  return text + ":" + service.data();
}

// 127.0.0.0/8, ::1, and 127.0.0.0/8 mapped into IPv6.
bool is_loopback(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET)
    return (ntohl(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr) >> 24) == 127;
  if (address.ss_family != AF_INET6) return false;
  const in6_addr& ip = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
  // A mapped address carries its IPv4 bytes in 12 to 15, so byte 12 is the leading 127.
  return IN6_IS_ADDR_LOOPBACK(&ip) || (IN6_IS_ADDR_V4MAPPED(&ip) && ip.s6_addr[12] == 127);
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this check, assigning an object to itself would close the descriptor it is to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

// Leaves -1 behind, so the destructor of the emptied object closes nothing and the caller owns the
// descriptor.
int UniqueFd::release() { return std::exchange(fd_, -1); }

WakeEvent::WakeEvent() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!fd_) throw std::system_error(errno, std::generic_category(), "eventfd");
}

void WakeEvent::raise() {
  std::uint64_t one = 1;
  // Only fails when the counter is saturated, which still leaves it raised.
  [[maybe_unused]] auto written = ::write(fd_.get(), &one, sizeof one);
}

// One read takes the whole count back to zero, so several raises before it are seen as one.
void WakeEvent::clear() {
  std::uint64_t count = 0;
  // Fails only when it was not raised (EAGAIN), which leaves it cleared all the same.
  [[maybe_unused]] auto read = ::read(fd_.get(), &count, sizeof count);
}

TcpStream::TcpStream(UniqueFd fd, std::string peer) : fd_(std::move(fd)), peer_(std::move(peer)) {
  int on = 1;
  // Packets are small and answered one by one: do not hold them back.
  ::setsockopt(fd_.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // A client that stops reading must not block the server for good.
  timeval send_limit{.tv_sec = 10, .tv_usec = 0};
  ::setsockopt(fd_.get(), SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
}

std::size_t TcpStream::read_some(std::span<char> buffer) {
  for (;;) {
    auto received = ::recv(fd_.get(), buffer.data(), buffer.size(), 0);
    if (received >= 0) return static_cast<std::size_t>(received);
    // A signal only restarts the read; any other error is reported like a closed connection.
    if (errno != EINTR) return 0;
  }
}

bool TcpStream::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // The kernel may take only part of the bytes, so the loop drops what was sent and goes on. A
    // send that runs into the constructor's 10-second limit fails with EAGAIN and ends in false.
    auto sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void TcpStream::shutdown() { ::shutdown(fd_.get(), SHUT_RDWR); }

bool TcpStream::hung_up() const {
  // POLLRDHUP has to be asked for, while the other three flags are reported regardless. A peer
  // that closed only its sending side counts as hung up, even with unread data left.
  pollfd polled{fd_.get(), POLLRDHUP, 0};
  return ::poll(&polled, 1, 0) > 0 && (polled.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

std::expected<TcpListener, std::string> TcpListener::open(const std::string& host, std::uint16_t port) {
  if (host.empty()) return std::unexpected("no listen address given");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0)
    return std::unexpected("cannot resolve " + host + ": " + ::gai_strerror(rc));
  // Frees the address list on every return; the candidates below point into it.
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> results(found, &::freeaddrinfo);

  std::string failure = "no address for " + host;
  // The first address that binds and listens wins. If none does, the caller gets the reason of the
  // last one that failed.
  for (addrinfo* candidate = found; candidate; candidate = candidate->ai_next) {
    // Non-blocking, so that accept() returns at once if a client vanished after poll reported it.
    UniqueFd fd(::socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                         candidate->ai_protocol));
    if (!fd) {
      failure = std::string("socket: ") + std::strerror(errno);
      continue;
    }
    int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd.get(), candidate->ai_addr, candidate->ai_addrlen) != 0 || ::listen(fd.get(), kBacklog) != 0) {
      failure = "cannot listen on " + host + ":" + service + ": " + std::strerror(errno);
      continue;
    }
    // The kernel is asked for the bound address, since with port 0 only it knows the port it
    // picked.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &length);
    std::uint16_t real_port = port;
    std::string address = format_address(reinterpret_cast<sockaddr*>(&bound), length, &real_port);
    return TcpListener(std::move(fd), real_port, std::move(address), is_loopback(bound));
  }
  return std::unexpected(failure);
}

std::optional<TcpStream> TcpListener::accept() {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  for (;;) {
    // The new socket does not inherit the listener's non-blocking mode, which lets write_all wait
    // for a slow client.
    int fd = ::accept4(fd_.get(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd >= 0) return TcpStream(UniqueFd(fd), format_address(reinterpret_cast<sockaddr*>(&peer), length));
    // ECONNABORTED means that this client gave up before being accepted; the next one may still be
    // waiting.
    if (errno != EINTR && errno != ECONNABORTED) return std::nullopt;
  }
}

std::uint32_t wait_readable(std::span<const int> fds, std::chrono::milliseconds timeout) {
  std::array<pollfd, 32> polled{};
  std::size_t count = std::min(fds.size(), polled.size());
  for (std::size_t i = 0; i < count; ++i) polled[i] = {fds[i], POLLIN, 0};
  int wait = timeout.count() < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(timeout.count(), 1'000'000));
  // A timeout, a signal and a failed poll all give 0, so callers cannot tell them apart.
  if (::poll(polled.data(), count, wait) <= 0) return 0;
  std::uint32_t ready = 0;
  // Hang-ups and errors count as ready, so that the caller's next read finds them. With only
  // fds[1] ready the result is 2, the bit OtherClients::watch tests for its stop event.
  for (std::size_t i = 0; i < count; ++i)
    if (polled[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) ready |= 1u << i;
  return ready;
}

}  // namespace simboard::gdb
