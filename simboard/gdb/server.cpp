#include "server.hpp"

#include <array>
#include <stdexcept>

#include "channel.hpp"
#include "dispatch.hpp"
#include "hex.hpp"
#include "other_clients.hpp"

namespace simboard::gdb {

namespace {

using namespace std::chrono_literals;

// While cores run, the server waits for a packet, an interrupt or a core's stop,
// whichever comes first, and at most this long: an interrupt the board missed is
// sent again after it.
constexpr auto kRunSlice = 10ms;
constexpr auto kStopForClientLimit = 10s;
// Console text goes out in `O` packets of at most this many characters (twice as
// many hex digits), well within any client's packet size.
constexpr std::size_t kConsoleChunk = 512;

TcpListener listen_or_throw(const ServerOptions& options) {
  auto listener = TcpListener::open(options.listen_address, options.port);
  if (!listener) throw std::runtime_error(listener.error());
  return std::move(*listener);
}

}  // namespace

GdbServer::GdbServer(DebugTarget& target, ServerOptions options)
    : target_(target),
      options_(std::move(options)),
      listener_(listen_or_throw(options_)),
      stub_(target, *options_.log, options_.trace_buffer_size) {
  target_.all_stop().set_stop_listener([this] { core_stopped_.raise(); });
}

GdbServer::~GdbServer() { target_.all_stop().set_stop_listener({}); }

void GdbServer::stop() {
  stopping_ = true;
  wake_.raise();
}

void GdbServer::serve() {
  *options_.out << "simboard: GDB server listening on " << address() << std::endl;
  if (!listener_.loopback())
    *options_.log << "simboard: warning: " << address()
                  << " is not a loopback address; whoever reaches it controls the board" << std::endl;
  if (options_.start_running) stub_.start_all();
  std::optional<TcpStream> next;  // one that came as the last client left
  while (!stopping()) {
    if (!next) {
      std::array fds{listener_.fd(), wake_.fd()};
      wait_readable(fds, -1ms);
      if (stopping()) break;
      next = listener_.accept();
    }
    if (next) next = serve_client(*std::exchange(next, std::nullopt));
  }
}

// A failure outside a packet handler (the board failing while it runs or stops)
// ends this client's session, never the server. Returns a client that connected
// as this one left.
std::optional<TcpStream> GdbServer::serve_client(TcpStream stream) {
  std::ostream& log = *options_.log;
  std::string peer = stream.peer();
  log << "simboard: GDB client " << peer << " connected" << std::endl;
  PacketChannel channel(std::move(stream), {wake_.fd(), core_stopped_.fd()});
  OtherClients others(listener_, channel.stream());
  bool arrived = false;
  try {
    const bool board_was_running = stub_.running();
    if (!stub_.stop_for_client(kStopForClientLimit)) {
      log << "simboard: the board does not stop; client " << peer << " dropped" << std::endl;
    } else {
      stub_.client_arrived(board_was_running);
      arrived = true;
      session(channel);
    }
  } catch (const std::exception& failure) {
    log << "simboard: GDB client " << peer << " dropped: " << failure.what() << std::endl;
  }
  channel.close();
  OtherClients::Outcome outcome = others.finish();
  for (const std::string& other : outcome.refused)
    log << "simboard: refused GDB client " << other << ": another one is attached" << std::endl;
  if (!arrived) return std::move(outcome.next);
  try {
    stub_.client_left();
  } catch (const std::exception& failure) {
    log << "simboard: cleaning up after client " << peer << ": " << failure.what() << std::endl;
  }
  log << "simboard: GDB client " << peer << " left" << std::endl;
  return std::move(outcome.next);
}

void GdbServer::session(PacketChannel& channel) {
  while (!stopping() && channel.connected()) {
    // Cleared before looking, so that a stop from now on ends the wait below.
    core_stopped_.clear();
    print_agent_output(channel);
    if (stub_.non_stop()) {
      // A reverse command's replay runs the cores itself: their stops are its own.
      if (!stub_.reversing())
        while (auto event = target_.non_stop()->wait_for_core_stop(0ms))
          if (auto notification = stub_.core_stopped(std::move(*event))) channel.notify("Stop:" + *notification);
      if (auto notification = stub_.reverse_stopped()) channel.notify("Stop:" + *notification);
    } else if (stub_.running()) {
      if (auto event = stub_.take_stop(0ms)) {
        print_agent_output(channel);
        answer(channel, stub_.stopped(std::move(*event)));
        continue;
      }
      if (stub_.interrupting()) stub_.interrupt();
    }
    // Non-stop, only a reverse command runs unseen by the stop listener.
    auto incoming = channel.receive(stub_.running() ? kRunSlice : -1ms);
    using Kind = PacketChannel::Incoming::Kind;
    switch (incoming.kind) {
      case Kind::Packet: answer(channel, dispatch(stub_, incoming.payload)); break;
      case Kind::Interrupt: stub_.interrupt(); break;
      case Kind::TooLong: channel.send(error::kTooLong); break;
      case Kind::Malformed: channel.send(error::kMalformed); break;
      case Kind::Idle:
      case Kind::Closed: break;
    }
  }
  channel.close();
}

void GdbServer::answer(PacketChannel& channel, const Reply& reply) {
  for (std::string_view text : reply.console)
    for (std::size_t at = 0; at < text.size(); at += kConsoleChunk)
      channel.send("O" + encode_hex(text.substr(at, kConsoleChunk)));
  switch (reply.next) {
    case Reply::Next::Answer:
      channel.send(reply.packet);
      if (!reply.notification.empty()) channel.notify("Stop:" + reply.notification);
      break;
    case Reply::Next::AwaitStop:
    case Reply::Next::Silent:
      if (!reply.notification.empty()) channel.notify("Stop:" + reply.notification);
      break;
    case Reply::Next::AnswerThenNoAck:
      channel.send(reply.packet);
      channel.set_ack_mode(false);
      break;
    case Reply::Next::AnswerAndClose:
      channel.send(reply.packet);
      channel.close();
      break;
    case Reply::Next::Close: channel.close(); break;
  }
}

// Text of dynamic printf on the board: to GDB's console while it waits for the
// board to stop (all-stop), which is the only time it takes `O` packets; else to
// the server's console.
void GdbServer::print_agent_output(PacketChannel& channel) {
  const std::string text = stub_.take_agent_output();
  if (text.empty()) return;
  if (stub_.awaiting_stop()) {
    answer(channel, [&] {
      Reply reply = Reply::silent();
      reply.console.push_back(text);
      return reply;
    }());
    return;
  }
  *options_.log << text << std::flush;
}

}  // namespace simboard::gdb
