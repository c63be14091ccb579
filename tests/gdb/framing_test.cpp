#include "framing.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace simboard::gdb {
namespace {

using Kind = FrameEvent::Kind;

std::vector<FrameEvent> decode_all(FrameDecoder& decoder, std::string_view bytes) {
  decoder.feed(bytes);
  std::vector<FrameEvent> events;
  while (auto event = decoder.next()) events.push_back(std::move(*event));
  return events;
}

TEST(Framing, ChecksumIsTheByteSumModulo256) {
  EXPECT_EQ(0, checksum(""));
  EXPECT_EQ(0x9a, checksum("OK"));
  EXPECT_EQ(0xff, checksum("\xff"));
  EXPECT_EQ(0x00, checksum("\x80\x80"));  // wraps
  EXPECT_EQ("$OK#9a", frame("OK"));
  EXPECT_EQ("$#00", frame(""));
}

// Plan: a plain run, the repeat counts at both ends of the printable range, the
// two forbidden count characters, a repeat with nothing before it, a trailing
// '*', and a result over the limit.
TEST(Framing, RunLengthExpansion) {
  struct Row {
    std::string_view raw;
    std::string_view expanded;
  };
  constexpr Row kRows[] = {
      {"abc", "abc"},
      {"0* ", "0000"},            // ' ' = 3 more
      {"0*\"00", "00000000"},     // the protocol's own example
      {"ab*!c", "abbbbbc"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.raw);
    EXPECT_EQ(row.expanded, expand_run_length(row.raw, 1000).value());
  }
  EXPECT_EQ(std::string(98, 'x'), expand_run_length("x*~", 1000).value());  // '~' = 97 more

  constexpr std::string_view kInvalid[] = {
      "0*#",      // '#' and '$' may not be counts
      "0*$",
      "*!",       // nothing to repeat
      "0*",       // count missing
      "0*\x1f",   // below the printable range
  };
  for (auto raw : kInvalid) {
    SCOPED_TRACE(raw);
    auto result = expand_run_length(raw, 1000);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(FrameError::Malformed, result.error());
  }
  auto over = expand_run_length("x*~", 50);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(FrameError::TooLong, over.error());
}

TEST(FrameDecoder, YieldsPacketsAcksAndInterruptsInOrder) {
  FrameDecoder decoder(64);
  auto events = decode_all(decoder, "+$m0,4#fd-\x03$?#3f");
  ASSERT_EQ(5u, events.size());
  EXPECT_EQ(Kind::Ack, events[0].kind);
  EXPECT_EQ(Kind::Packet, events[1].kind);
  EXPECT_EQ("m0,4", events[1].payload);
  EXPECT_EQ(Kind::Nack, events[2].kind);
  EXPECT_EQ(Kind::Interrupt, events[3].kind);
  EXPECT_EQ("?", events[4].payload);
}

TEST(FrameDecoder, JoinsAPacketSplitAcrossReads) {
  FrameDecoder decoder(64);
  std::string framed = frame("qSupported:swbreak+");
  for (char c : framed.substr(0, framed.size() - 1)) EXPECT_TRUE(decode_all(decoder, std::string(1, c)).empty());
  auto events = decode_all(decoder, framed.substr(framed.size() - 1));
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ("qSupported:swbreak+", events[0].payload);
}

// Plan: damage anywhere (payload, checksum digits), noise outside packets, a
// restart inside a packet, 0x03 as data, the size limit with a good and a bad
// checksum, and an invalid run-length inside an intact packet.
TEST(FrameDecoder, ClassifiesDamagedAndUnusualInput) {
  struct Row {
    const char* name;
    std::string bytes;
    Kind kind;
    std::string payload;
  };
  const std::string long_payload(17, 'a');
  const Row kRows[] = {
      {"wrong checksum", "$g#00", Kind::BadChecksum, ""},
      {"checksum not hex", "$g#zz", Kind::BadChecksum, ""},
      {"upper-case checksum", "$?#3F", Kind::Packet, "?"},
      {"noise before the start", "xyz\r\n" + frame("g"), Kind::Packet, "g"},
      {"restart inside a packet", "$m12" + frame("g"), Kind::Packet, "g"},
      {"0x03 inside a packet is data", frame("X0,1:\x03"), Kind::Packet, "X0,1:\x03"},
      {"exactly at the limit", frame(std::string(16, 'a')), Kind::Packet, std::string(16, 'a')},
      {"over the limit, intact", frame(long_payload), Kind::TooLong, ""},
      {"over the limit, damaged", "$" + long_payload + "#00", Kind::BadChecksum, ""},
      {"run-length past the limit", frame("a*~"), Kind::TooLong, ""},
      {"invalid run-length", frame("*a"), Kind::Malformed, ""},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    FrameDecoder decoder(16);
    auto events = decode_all(decoder, row.bytes);
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(row.kind, events[0].kind);
    EXPECT_EQ(row.payload, events[0].payload);
  }
}

TEST(FrameDecoder, RecoversAfterADamagedPacket) {
  FrameDecoder decoder(64);
  auto events = decode_all(decoder, "$g#00" + frame("g"));
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ(Kind::BadChecksum, events[0].kind);
  EXPECT_EQ(Kind::Packet, events[1].kind);
}

}  // namespace
}  // namespace simboard::gdb
