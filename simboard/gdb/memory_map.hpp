// The memory map GDB reads through qXfer:memory-map:read, and the check of a
// write against it: GDB then knows what is RAM, what is read-only ROM and that
// nothing else answers (`info mem`), and refuses writes to the ROM itself.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "registers_memory.hpp"

namespace simboard::gdb {

// The regions as GDB's memory-map document: RAM as "ram", read-only ones as "rom".
std::string memory_map_xml(std::span<const MemoryRegion> regions);

// Why a write of `length` bytes at `address` is refused: it reaches into a
// read-only region; none when the map allows it (what lies outside every region
// the target refuses itself).
std::optional<std::string> write_refusal(std::span<const MemoryRegion> regions, std::uint32_t address,
                                         std::uint64_t length);

}  // namespace simboard::gdb
