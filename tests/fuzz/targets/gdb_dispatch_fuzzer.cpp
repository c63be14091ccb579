// Packets, one per line of the input, framed and decoded as the server receives
// them and answered by the stub against the real image on a real board, set up as
// `simboard serve` sets it up (built with FUZZ_DETERMINISTIC, deterministic
// with a small history, as `serve --deterministic`). A resume lets the cores run
// for a moment; then they are interrupted, as a client would. Non-stop stops are
// taken as the server takes them. Beyond the sanitizers' checks: every reply is one
// that can be framed, and the board always stops when asked.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string_view>
#include <thread>

#include "board_debugger.hpp"
#include "channel.hpp"
#include "dispatch.hpp"
#include "framing.hpp"
#include "fuzz_check.hpp"
#include "showcase_profile.hpp"
#include "stub.hpp"

namespace {

using namespace std::chrono_literals;
using simboard::fuzz::require;
using simboard::gdb::Reply;

constexpr auto kRunFor = 1ms;       // how long resumed cores run before the interrupt
constexpr auto kStopLimit = 5s;     // a board that takes longer to stop is hung
// Unicorn 2.0.1 never reclaims the code buffer of translations it drops, and every
// input reloads the image: one board for a whole run filled it (a crash in
// tb_set_jmp_target after some 18,000 inputs). A board serves this many inputs.
constexpr int kInputsPerBoard = 1000;

std::unique_ptr<simboard::Board> open_board() {
  simboard::BoardOptions options;
  options.ram_size = 256 << 10;  // room for the image at its default address; cheap to reload
  options.secondary = true;
#ifdef FUZZ_DETERMINISTIC
  options.deterministic = true;
  options.history_limit = 1 << 20;
#endif
  auto opened = simboard::open_showcase_board(SHOWCASE_IMAGE, options);
  if (!opened) {
    std::fprintf(stderr, "dispatch fuzzer: %s\n", opened.error().c_str());
    std::abort();
  }
  return std::move(*opened);
}

std::unique_ptr<simboard::Board> current;
std::unique_ptr<simboard::BoardDebugger> debugger;

simboard::BoardDebugger& board() { return *debugger; }

// The board for the next input, reloaded; a fresh one every kInputsPerBoard inputs.
void next_board() {
  static int inputs = 0;
  if (inputs++ % kInputsPerBoard == 0) {
    debugger.reset();
    current = open_board();
    debugger = std::make_unique<simboard::BoardDebugger>(*current);
  }
  debugger->reload();
}

void check_reply(const Reply& reply) {
  require(reply.packet.size() <= simboard::gdb::kMaxPayload, "a reply fits the advertised packet size");
  require(reply.packet.find_first_of("$#") == std::string::npos, "a reply holds no framing character");
}

void take_core_stops(simboard::gdb::GdbStub& stub);

// Lets the cores (or a reverse command) run as resumed, then interrupts them until
// they stop; non-stop, only a reverse command runs so, to its end.
void settle(simboard::gdb::GdbStub& stub) {
  if (stub.non_stop()) {
    const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
    while (stub.reversing()) {
      require(std::chrono::steady_clock::now() < deadline, "a reverse command ends");
      take_core_stops(stub);
      std::this_thread::sleep_for(1ms);
    }
    return;
  }
  auto stop = stub.take_stop(kRunFor);
  const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
  while (!stop) {
    require(std::chrono::steady_clock::now() < deadline, "the board stops when interrupted");
    stub.interrupt();
    stop = stub.take_stop(10ms);
  }
  check_reply(stub.stopped(std::move(*stop)));
}

// Non-stop: the stops of single cores and of reverse commands, as the server's
// session takes them.
void take_core_stops(simboard::gdb::GdbStub& stub) {
  if (!stub.non_stop()) return;
  if (!stub.reversing())
    while (auto event = board().wait_for_core_stop(0ms))
      if (auto notification = stub.core_stopped(std::move(*event))) check_reply(Reply(*notification));
  if (auto notification = stub.reverse_stopped()) check_reply(Reply(*notification));
}

// At the end of an input every core the client left running stops when asked.
void stop_every_core(simboard::gdb::GdbStub& stub) {
  if (!stub.non_stop()) return;
  const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
  for (int core = 0; core < board().core_count(); ++core) {
    while (board().core_running(core)) {
      require(std::chrono::steady_clock::now() < deadline, "a core stops when interrupted alone");
      board().interrupt_core(core);
      take_core_stops(stub);
      std::this_thread::sleep_for(1ms);
    }
  }
  take_core_stops(stub);
}

// Answers each packet as the server would; false once the client's session ends.
bool serve(simboard::gdb::GdbStub& stub, simboard::gdb::FrameDecoder& decoder) {
  while (auto event = decoder.next()) {
    if (event->kind != simboard::gdb::FrameEvent::Kind::Packet) continue;
    const Reply reply = simboard::gdb::dispatch(stub, event->payload);
    check_reply(reply);
    take_core_stops(stub);
    if (stub.running()) settle(stub);
    if (reply.next == Reply::Next::Close || reply.next == Reply::Next::AnswerAndClose) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  next_board();
  std::ostringstream log;
  simboard::gdb::GdbStub stub(board(), log);
  stub.client_arrived(false);
  simboard::gdb::FrameDecoder decoder(simboard::gdb::kMaxPayload);

  std::string_view input(reinterpret_cast<const char*>(data), size);
  for (bool open = true; open && !input.empty();) {
    const std::size_t end = input.find('\n');
    decoder.feed(simboard::gdb::frame(input.substr(0, end)));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    open = serve(stub, decoder);
  }
  if (stub.running()) settle(stub);
  stop_every_core(stub);
  stub.client_left();
  return 0;
}
