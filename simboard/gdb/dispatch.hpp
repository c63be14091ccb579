// The protocol layer's table from packet name to handler, and the one entry point
// that turns any packet into a reply without letting a failure escape.
#pragma once

#include <string_view>
#include <utility>

#include "reply.hpp"
#include "stub.hpp"

namespace simboard::gdb {

// A packet's name: for q, Q and v packets the text up to the first ':', ',', ';'
// or '?'; otherwise its first character. The rest are the handler's arguments.
std::pair<std::string_view, std::string_view> split_packet(std::string_view packet);

// Unknown packets get the empty reply; a handler's exception becomes an error reply.
Reply dispatch(GdbStub& stub, std::string_view packet);

}  // namespace simboard::gdb
