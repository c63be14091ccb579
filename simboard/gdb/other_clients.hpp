// While one client is attached, others that connect are told at once, in one line,
// that the board is in use, and closed (GDB, which shows only packets, gets the line
// as the error reply to its first packet, and prints it as a "Remote failure
// reply"; each refused client is told on a short thread of its own): the attached one may be busy for a long
// time (a reverse command, a costly condition) and they are not left waiting. One
// that connects after the attached one has hung up is kept to be served next.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "socket.hpp"

namespace simboard::gdb {

class OtherClients {
 public:
  // Watches `listener` on a thread of its own until finish(); `attached` must
  // outlive that.
  OtherClients(TcpListener& listener, const TcpStream& attached);
  ~OtherClients();
  OtherClients(const OtherClients&) = delete;
  OtherClients& operator=(const OtherClients&) = delete;

  struct Outcome {
    std::optional<TcpStream> next;  // came once the attached one had hung up
    std::vector<std::string> refused;  // peers told the board was in use
  };
  // Stops watching.
  Outcome finish();

 private:
  void watch();
  static void tell_refused(TcpStream other, std::string line);

  TcpListener& listener_;
  const TcpStream& attached_;
  WakeEvent stop_;
  std::mutex mutex_;
  Outcome outcome_;  // guarded by mutex_
  std::vector<std::jthread> telling_;  // one per refused client, each ends within a second
  std::thread thread_;
};

}  // namespace simboard::gdb
