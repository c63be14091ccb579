// The GDB server: listens on one address, serves one client at a time and keeps
// the board as it is when a client leaves, ready for the next one.
#pragma once

#include <atomic>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

#include "debug_target.hpp"
#include "socket.hpp"
#include "stub.hpp"
#include "trace_run.hpp"

namespace simboard::gdb {

class PacketChannel;
struct Reply;

struct ServerOptions {
  // Loopback only unless told otherwise: whoever reaches the port controls the board.
  std::string listen_address = "127.0.0.1";
  std::uint16_t port = 1234;  // 0 picks a free port
  bool start_running = false;  // cores run at once instead of waiting for GDB
  std::ostream* out = &std::cout;  // the one "listening on" line
  std::ostream* log = &std::cerr;  // clients coming and going, failures
  std::size_t trace_buffer_size = kDefaultTraceBufferSize;  // unless GDB asks for another
};

class GdbServer {
 public:
  // Listens at once; throws std::runtime_error when it cannot.
  GdbServer(DebugTarget& target, ServerOptions options);
  ~GdbServer();
  GdbServer(const GdbServer&) = delete;
  GdbServer& operator=(const GdbServer&) = delete;

  std::uint16_t port() const { return listener_.port(); }
  const std::string& address() const { return listener_.address(); }

  // Serves clients until stop().
  void serve();
  // From any thread: serve() returns soon after, dropping a connected client.
  void stop();

 private:
  std::optional<TcpStream> serve_client(TcpStream stream);
  void session(PacketChannel& channel);
  void answer(PacketChannel& channel, const Reply& reply);
  void print_agent_output(PacketChannel& channel);
  bool stopping() const { return stopping_.load(); }

  DebugTarget& target_;
  ServerOptions options_;
  TcpListener listener_;
  GdbStub stub_;
  WakeEvent wake_;
  WakeEvent core_stopped_;  // raised by the target whenever a core stops
  std::atomic<bool> stopping_{false};
};

}  // namespace simboard::gdb
