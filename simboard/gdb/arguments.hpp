// Parsing of packet arguments: address ranges, thread ids, vCont actions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run_control.hpp"

namespace simboard::gdb {

// Each core is a thread of the board's one process; GDB's thread ids start at 1.
inline constexpr int thread_of(int core) { return core + 1; }
inline constexpr int core_of(int thread) { return thread - 1; }
inline constexpr std::uint32_t kProcessId = 1;

// A thread id as replies write it: "p1.2" for a client that asked for multiprocess
// ids, else "2".
std::string thread_id_text(int core, bool multiprocess);

// "head<sep>tail" at the first sep; nullopt without one.
std::optional<std::pair<std::string_view, std::string_view>> split_once(std::string_view text, char sep);
// Every field between seps: "a::b" -> {"a", "", "b"}, "" -> {""}.
std::vector<std::string_view> split_fields(std::string_view text, char sep);

struct MemoryRange {
  std::uint32_t address;
  std::uint32_t length;
};
// "addr,length" in hex.
std::optional<MemoryRange> parse_range(std::string_view text);
// True when the range does not run past the end of the 32-bit address space.
bool within_address_space(MemoryRange range);

struct ThreadSelector {
  enum class Kind { All, Any, One } kind;
  int thread = 0;  // for One

  bool matches(int core) const { return kind != Kind::One || thread == thread_of(core); }
};
// "-1", "0", a hex id, or the multiprocess form "p<pid>.<tid>" of our process (or
// of any process: 0, -1).
std::optional<ThreadSelector> parse_thread(std::string_view text);

struct ResumeAction {
  ResumeMode mode;  // Stay for t
  ThreadSelector threads;
  bool stop = false;  // t: stop the thread (non-stop)
};
// The actions of "vCont;a[:tid];a[:tid]..." given the text after "vCont":
// c and C<sig> continue, s and S<sig> step (signals mean nothing to the board),
// t stops.
std::optional<std::vector<ResumeAction>> parse_vcont(std::string_view text);

}  // namespace simboard::gdb
