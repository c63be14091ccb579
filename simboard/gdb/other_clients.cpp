#include "other_clients.hpp"

#include <sys/socket.h>

#include "framing.hpp"

#include <array>
#include <chrono>
#include <utility>

namespace simboard::gdb {

OtherClients::OtherClients(TcpListener& listener, const TcpStream& attached)
    : listener_(listener), attached_(attached), thread_([this] { watch(); }) {}

OtherClients::~OtherClients() { finish(); }

OtherClients::Outcome OtherClients::finish() {
  if (thread_.joinable()) {
    stop_.raise();
    thread_.join();
  }
  telling_.clear();  // joins them
  std::lock_guard lock(mutex_);
  return std::exchange(outcome_, {});
}

void OtherClients::watch() {
  const std::array fds{listener_.fd(), stop_.fd()};
  for (;;) {
    const std::uint32_t ready = wait_readable(fds, std::chrono::milliseconds(-1));
    if (ready & 2u) return;
    auto other = listener_.accept();
    if (!other) continue;
    std::lock_guard lock(mutex_);
    if (attached_.hung_up()) {
      outcome_.next = std::move(other);  // later ones wait for the server's next turn
      return;
    }
    outcome_.refused.push_back(other->peer());
    telling_.emplace_back(tell_refused, std::move(*other),
                          "simboard: the board is in use by GDB client " + attached_.peer() +
                              "; connect again once it has left");
  }
}

// The line at once, for a person on a plain TCP client; then, when the client's
// first packet comes within kFirstPacket (GDB sends qSupported at once, having
// dropped whatever came before it), the line again as its error reply. What the
// client sends after is read until it closes, briefly, so that the close does not
// reset the connection over the reply.
void OtherClients::tell_refused(TcpStream other, std::string line) {
  constexpr auto kFirstPacket = std::chrono::milliseconds(400);
  other.write_all(line + "\n");
  const std::array fd{other.fd()};
  std::array<char, 512> buffer{};
  std::string received;
  for (std::size_t hash; (hash = received.find('#')) == std::string::npos || received.size() < hash + 3;) {
    if (received.size() > 4096 || !(wait_readable(fd, kFirstPacket) & 1u)) return;
    const std::size_t got = other.read_some(buffer);
    if (got == 0) return;
    received.append(buffer.data(), got);
  }
  other.write_all("+" + frame("E." + line));
  ::shutdown(other.fd(), SHUT_WR);  // the reply is all; reading goes on
  while ((wait_readable(fd, kFirstPacket) & 1u) && other.read_some(buffer) > 0) {
  }
}

}  // namespace simboard::gdb
