#include "other_clients.hpp"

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
    other->write_all("simboard: the board is in use by GDB client " + attached_.peer() +
                     "; connect again once it has left\n");
    outcome_.refused.push_back(other->peer());
  }
}

}  // namespace simboard::gdb
