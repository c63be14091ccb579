// The packet framing decoder fed arbitrary bytes, cut into pieces as socket reads
// cut them. Beyond the sanitizers' checks: how the stream is cut never changes the
// events, no payload exceeds the limit, and every packet framed again decodes to
// itself.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "framing.hpp"

namespace {

using simboard::fuzz::require;
using simboard::gdb::FrameDecoder;
using simboard::gdb::FrameEvent;

constexpr std::size_t kLimit = 64;  // small, so that inputs reach it

std::vector<FrameEvent> decode(std::string_view stream, std::size_t piece) {
  FrameDecoder decoder(kLimit);
  std::vector<FrameEvent> events;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    decoder.feed(stream.substr(at, piece));
    while (auto event = decoder.next()) events.push_back(std::move(*event));
  }
  return events;
}

bool same(const FrameEvent& a, const FrameEvent& b) { return a.kind == b.kind && a.payload == b.payload; }

void check_round_trip(const std::string& payload) {
  FrameDecoder decoder(kLimit);
  decoder.feed(simboard::gdb::frame(payload));
  auto event = decoder.next();
  require(event && event->kind == FrameEvent::Kind::Packet && event->payload == payload,
          "a decoded packet, framed again, decodes to itself");
  require(!decoder.next(), "one frame gives one event");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte says how long the pieces are; the rest is the stream.
  const std::size_t piece = data[0] % 16 + 1;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

  const auto whole = decode(stream, stream.size() + 1);
  const auto pieces = decode(stream, piece);
  require(whole.size() == pieces.size(), "cutting the stream keeps the number of events");
  for (std::size_t i = 0; i < whole.size(); ++i) require(same(whole[i], pieces[i]), "cutting keeps each event");

  for (const FrameEvent& event : whole) {
    if (event.kind != FrameEvent::Kind::Packet) continue;
    require(event.payload.size() <= kLimit, "a payload stays within the limit");
    check_round_trip(event.payload);
  }
  if (auto expanded = simboard::gdb::expand_run_length(stream, kLimit))
    require(expanded->size() <= kLimit, "an expansion stays within the limit");
  return 0;
}
