// What the board is told about the image it runs, in image addresses (before the
// load offset added). The board runs code with only the first two (where the second
// core starts and its stack); each other part turns on one of its services:
// counting loop passes, reporting the halt loop, releasing the
// second core, the stack guard, the watchdog hooks, stack use and a call's stack,
// names for the debugger's threads, and the debugger's monitor commands.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "monitor.hpp"

namespace simboard {

class Board;

struct AddressRange {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;  // one past the last byte
};

struct HaltLoop {
  std::uint32_t address = 0;
  std::string name;  // as the stop's detail names it
};

struct ImageProfile {
  std::uint32_t secondary_entry = 0x100;       // where the second core starts
  std::uint32_t secondary_stack_size = 0xf0;   // the second core's stack, right above the image's end
  std::uint32_t loop_head = 0;                     // first instruction of every loop pass; 0: none
  std::optional<HaltLoop> halt_loop;               // where a core that has finished spins
  std::optional<std::uint32_t> secondary_release;  // the primary reaching it releases the secondary
  std::optional<AddressRange> stack_guard;         // below the primary stack: a store there with sp there overflows
  std::optional<AddressRange> primary_stack;
  // Holds data only, never code (address tables, data, stacks), and free RAM lies
  // above it: the cores map its pages as data only (engine.hpp), which makes stores
  // cheap.
  std::optional<AddressRange> data_only;
  // Parameter words through which the start-up calls the watchdog hooks.
  std::optional<std::uint32_t> watchdog_init_word;
  std::optional<std::uint32_t> watchdog_trigger_word;
  std::array<std::string, 2> core_names = {"core 0", "core 1"};
  // The cores share memory but no variable: neither reads what the other writes.
  // A deterministic board then runs their turns at once on two host threads and
  // keeps a history of instants for executing backwards (see History); otherwise
  // the turns go one after the other, and with both cores no history is kept.
  bool independent_cores = false;
  std::function<MonitorResult(Board&, std::string_view)> monitor;
};

}  // namespace simboard
