// How a stop is told to GDB: the `T` packet with signal, stop reason, thread and a
// few registers, and for halts and faults a console line naming core, pc and address.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "run_control.hpp"

namespace simboard::gdb {

// GDB's own signal numbers, which the stop reply carries.
namespace signal {
inline constexpr int kInterrupt = 2;  // SIGINT
inline constexpr int kIllegal = 4;    // SIGILL
inline constexpr int kTrap = 5;       // SIGTRAP
inline constexpr int kBus = 10;       // SIGBUS
inline constexpr int kSegfault = 11;  // SIGSEGV
}  // namespace signal

int stop_signal(const StopEvent& event);

// "" when the stop needs no words beyond what GDB prints itself.
std::string stop_console_line(const StopEvent& event);

enum class BreakOrigin { Software, Hardware };  // Z0 or Z1

// Registers sent along with the stop, saving GDB a round trip.
struct ExpeditedRegister {
  std::uint32_t gdb_number;
  std::uint32_t value;
};

// thread: the stopped core's id as the client writes thread ids.
std::string stop_reply(const StopEvent& event, BreakOrigin origin, std::span<const ExpeditedRegister> registers,
                       std::string_view thread);

// 0x-prefixed, eight digits: how addresses appear in console text.
std::string address_text(std::uint32_t value);

}  // namespace simboard::gdb
