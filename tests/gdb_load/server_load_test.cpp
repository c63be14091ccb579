// The GDB server under load from raw clients on loopback, against the real image
// on a real board with both cores: thousands of memory reads and writes while the
// cores run, and clients that connect and drop in every way. The server keeps
// answering, and the image's state is right when it is stopped afterwards.
// GDB_LOAD_SCALE (default 1) multiplies every count, for longer runs by hand.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "board_debugger.hpp"
#include "byte_order.hpp"
#include "hex.hpp"
#include "raw_client.hpp"
#include "server_thread.hpp"
#include "showcase_profile.hpp"

namespace {

using namespace std::chrono_literals;
using simboard::gdb::decode_hex;
using simboard::gdb::encode_hex_u32;
using simboard::gdb::hex_number;
using simboard::gdb::testing::RawClient;

constexpr std::uint32_t kCountOffset = 4;  // of struct1's count, after the word pointer
constexpr int kMaxHits = 4;  // breakpoint hits until a pass after a given one

int scale() {
  const char* text = std::getenv("GDB_LOAD_SCALE");
  const int value = text ? std::atoi(text) : 1;
  return value > 0 ? value : 1;
}

std::uint32_t be32(const std::string& hex) {
  const auto bytes = decode_hex(hex);
  if (!bytes || bytes->size() != 4) throw std::runtime_error("not a word: " + hex);
  return static_cast<std::uint32_t>(simboard::load_be(*bytes));
}

class GdbServerLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    simboard::BoardOptions options;
    options.secondary = true;
    auto opened = simboard::open_showcase_board(SHOWCASE_IMAGE, options);
    ASSERT_TRUE(opened) << opened.error();
    board = std::move(*opened);
    debugger = std::make_unique<simboard::BoardDebugger>(*board);
    server = std::make_unique<simboard::gdb::testing::ServerThread>(
        *debugger, simboard::gdb::ServerOptions{.port = 0, .start_running = true, .out = &out, .log = &log});
  }

  // A client past the handshake, without acknowledgements.
  RawClient attach() {
    RawClient client(server->port());
    EXPECT_EQ("OK", client.request("QStartNoAckMode").value_or("(no reply)"));
    client.ack_mode = false;
    return client;
  }

  std::string address(std::string_view symbol) const { return hex_number(board->address_of(symbol)); }

  std::uint32_t read_word(RawClient& client, std::string_view symbol, std::uint32_t offset = 0) {
    return be32(client.request("m" + hex_number(board->address_of(symbol) + offset) + ",4").value_or(""));
  }

  // Runs to the entry of func28 in a pass n after pass `after`, where mcount is n
  // and vshortrecord still holds {n - 1, n}; checks the state of the image there
  // and returns n.
  std::uint32_t expect_state_at_func28(RawClient& client, std::uint32_t after) {
    const std::string breakpoint = address("func28") + ",4";
    EXPECT_EQ("OK", client.request("Z0," + breakpoint).value_or("(no reply)"));
    std::uint32_t mcount = 0;
    for (int hits = 0; mcount <= after && hits < kMaxHits && !::testing::Test::HasFailure(); ++hits) {
      client.send_packet("vCont;c");
      const auto stop = client.read_packet();
      EXPECT_TRUE(stop && stop->starts_with("T05")) << stop.value_or("(no stop reply)");
      mcount = read_word(client, "mcount");
    }
    EXPECT_LT(after, mcount) << "mcount does not advance";
    EXPECT_EQ("OK", client.request("z0," + breakpoint).value_or("(no reply)"));

    const std::uint32_t record = read_word(client, "vshortrecord");
    EXPECT_EQ(((mcount - 1) & 0xffff) << 16 | (mcount & 0xffff), record) << "vshortrecord {x, y} at pass " << mcount;
    EXPECT_EQ(12346u, read_word(client, "ast", kCountOffset));
    EXPECT_EQ(0x11223344u, read_word(client, "datas"));
    return mcount;
  }

  std::ostringstream out, log;
  std::unique_ptr<simboard::Board> board;
  std::unique_ptr<simboard::BoardDebugger> debugger;
  std::unique_ptr<simboard::gdb::testing::ServerThread> server;
};

TEST_F(GdbServerLoadTest, MemoryTrafficWhileTheCoresRun) {
  RawClient client = attach();
  const std::uint32_t mcount_before = expect_state_at_func28(client, 1);  // pass 1 sets datas
  client.send_packet("vCont;c");  // no reply until the cores stop

  // Meanwhile others keep trying to attach; each is turned away at once.
  std::atomic<bool> traffic_done{false};
  int refused = 0;
  std::thread intruders([&] {
    for (int i = 0; i < 50 * scale() && !traffic_done; ++i) {
      RawClient other(server->port());
      if (other.closed_by_server()) ++refused;
    }
  });

  // Words written to the board's scratch RAM, which the image never touches, each
  // read back; mcount read in between only ever grows.
  const std::uint32_t scratch = board->scratch_address();
  std::uint32_t last_mcount = mcount_before;
  const int requests = 300 * scale();
  for (int i = 0; i < requests; ++i) {
    const std::uint32_t at = scratch + 4 * static_cast<std::uint32_t>(i % 1024);
    const std::string word = encode_hex_u32(0x9e3779b9u * static_cast<std::uint32_t>(i + 1));
    ASSERT_EQ("OK", client.request("M" + hex_number(at) + ",4:" + word).value_or("(no reply)")) << i;
    ASSERT_EQ(word, client.request("m" + hex_number(at) + ",4").value_or("(no reply)")) << i;
    const std::uint32_t mcount = read_word(client, "mcount");
    ASSERT_LE(last_mcount, mcount) << i;
    last_mcount = mcount;
  }
  traffic_done = true;
  intruders.join();
  EXPECT_LT(0, refused);
  client.send_raw(std::string(1, simboard::gdb::kInterruptByte));
  const auto stop = client.read_packet();
  ASSERT_TRUE(stop && stop->starts_with("T02")) << stop.value_or("(no stop reply)");
  expect_state_at_func28(client, mcount_before);
}

// Ways a client leaves: at once, in the middle of a packet, without reading its
// reply, with the cores running, and with a breakpoint set and the cores running.
enum class Leave { AtOnce, MidPacket, BeforeReply, Running, RunningWithBreakpoint };
constexpr Leave kLeaves[] = {Leave::AtOnce, Leave::MidPacket, Leave::BeforeReply, Leave::Running,
                             Leave::RunningWithBreakpoint};

TEST_F(GdbServerLoadTest, ClientsThatConnectAndDropLeaveTheServerServing) {
  std::uint32_t mcount = 0;
  {
    RawClient first = attach();
    mcount = expect_state_at_func28(first, 1);
  }
  const std::string breakpoint = "Z0," + address("func28") + ",4";
  for (int i = 0; i < 40 * scale(); ++i) {
    for (Leave leave : kLeaves) {
      SCOPED_TRACE(::testing::Message() << "round " << i << ", way " << static_cast<int>(leave));
      RawClient client(server->port());
      switch (leave) {
        case Leave::AtOnce: break;
        case Leave::MidPacket: client.send_raw("$m" + address("mcount")); break;
        case Leave::BeforeReply: client.send_packet("m" + address("mcount") + ",4"); break;
        case Leave::Running:
          client.send_packet("vCont;c");
          break;
        case Leave::RunningWithBreakpoint:
          ASSERT_EQ("OK", client.request(breakpoint).value_or("(no reply)"));
          client.send_packet("vCont;c");
          break;
      }
    }
  }
  RawClient last = attach();
  const auto reason = last.request("?");
  EXPECT_TRUE(reason && reason->starts_with("T")) << reason.value_or("(no reply)");
  expect_state_at_func28(last, mcount);
}

}  // namespace
