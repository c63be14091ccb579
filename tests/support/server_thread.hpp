// The GDB server on a thread of its own, for tests that talk to it as a client
// would; stops and joins when destroyed.
#pragma once

#include <cstdint>
#include <string>
#include <thread>

#include "server.hpp"

namespace simboard::gdb::testing {

class ServerThread {
 public:
  ServerThread(DebugTarget& target, ServerOptions options)
      : server_(target, std::move(options)), thread_([this] { server_.serve(); }) {}
  ~ServerThread() {
    server_.stop();
    thread_.join();
  }
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;

  std::uint16_t port() const { return server_.port(); }
  const std::string& address() const { return server_.address(); }

 private:
  GdbServer server_;
  std::jthread thread_;
};

}  // namespace simboard::gdb::testing
