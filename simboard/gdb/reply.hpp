// What a packet handler gives back: the answer, console text to show first, and
// what the connection does next.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace simboard::gdb {

// The errors a handler answers with. GDB shows only that an error happened; the
// numbers make a packet trace readable.
namespace error {
inline constexpr std::string_view kBadAnnex = "E00";    // qXfer: no such object
inline constexpr std::string_view kMalformed = "E01";   // arguments do not parse
inline constexpr std::string_view kTooLong = "E02";     // over a size limit
inline constexpr std::string_view kMemory = "E03";      // no memory at that address
inline constexpr std::string_view kRegister = "E04";    // no such register
inline constexpr std::string_view kThread = "E05";      // no such thread
inline constexpr std::string_view kRunning = "E06";     // needs the cores stopped
inline constexpr std::string_view kRefused = "E07";     // the board said no
inline constexpr std::string_view kInternal = "E08";    // a failure inside the server
}  // namespace error

struct Reply {
  enum class Next {
    Answer,          // send packet
    AwaitStop,       // the cores run; the stop reply comes later
    Silent,          // nothing to send (R, k in extended mode, a stop nobody waits for)
    AnswerThenNoAck, // send packet, then stop acknowledging (QStartNoAckMode)
    AnswerAndClose,  // send packet, then end the connection
    Close,           // end the connection without an answer
  };

  Reply() = default;
  Reply(std::string text) : packet(std::move(text)) {}
  Reply(std::string_view text) : packet(text) {}
  Reply(const char* text) : packet(text) {}
  static Reply await_stop() { return with(Next::AwaitStop, {}); }
  static Reply silent() { return with(Next::Silent, {}); }
  static Reply close() { return with(Next::Close, {}); }
  static Reply answer_and_close(std::string text) { return with(Next::AnswerAndClose, std::move(text)); }
  static Reply answer_then_no_ack(std::string text) { return with(Next::AnswerThenNoAck, std::move(text)); }

  std::string packet;
  std::vector<std::string> console;  // text for the user, sent first in `O` packets
  std::string notification;          // a %Stop to send after the answer (non-stop)
  Next next = Next::Answer;

 private:
  static Reply with(Next next, std::string text) {
    Reply reply(std::move(text));
    reply.next = next;
    return reply;
  }
};

}  // namespace simboard::gdb
