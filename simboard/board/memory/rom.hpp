// The board ROM: tiny ARM routines outside the image that the board offers as
// board support (watchdog initialisation and trigger, a monitor hook) and a return
// trap for routines the board calls. Each routine only returns; the board counts
// its calls with a code trap.
#pragma once

#include <array>
#include <cstdint>

namespace simboard {

inline constexpr std::uint32_t kRomBase = 0xf0000000;
inline constexpr std::uint32_t kRomSize = 0x1000;

enum class RomRoutine { WatchdogInit, WatchdogTrigger, MonitorHook, ReturnTrap };
inline constexpr std::array kRomRoutines = {RomRoutine::WatchdogInit, RomRoutine::WatchdogTrigger,
                                            RomRoutine::MonitorHook, RomRoutine::ReturnTrap};

constexpr std::uint32_t rom_address(RomRoutine r) {
  return kRomBase + 0x10 * static_cast<std::uint32_t>(r);
}

// The ROM's contents: `bx lr` at each routine, `b .` at the return trap.
std::array<std::uint8_t, kRomSize> rom_contents();

}  // namespace simboard
