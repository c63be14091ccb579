/*
 * Turns the board's region list into two things: the XML document GDB loads as its memory map, and
 * a refusal text for a write that touches a read-only region.
 */
#include "memory_map.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace simboard::gdb {

std::string memory_map_xml(std::span<const MemoryRegion> regions) {
  std::string xml =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE memory-map PUBLIC \"+//IDN gnu.org//DTD GDB Memory Map V1.0//EN\" "
      "\"http://sourceware.org/gdb/gdb-memory-map.dtd\">\n"
      "<memory-map>\n";
  for (const MemoryRegion& r : regions)
    xml += fmt::format("  <memory type=\"{}\" start=\"0x{:x}\" length=\"0x{:x}\"/>\n", r.writable ? "ram" : "rom",
                       r.start, r.length);
  return xml + "</memory-map>\n";
}

std::optional<std::string> write_refusal(std::span<const MemoryRegion> regions, std::uint32_t address,
                                         std::uint64_t length) {
  // Sums are 64-bit because a region or write may end at 0x100000000, which would wrap to 0 in 32
  // bits.
  const std::uint64_t end = std::uint64_t{address} + length;
  for (const MemoryRegion& r : regions) {
    const std::uint64_t region_end = std::uint64_t{r.start} + r.length;
    // Ends are exclusive. With a read-only region from 0x1000 to 0x1fff, 4 bytes at 0x0ffe end at
    // 0x1002 and are refused, naming 0x1000 as the first address hit.
    if (r.writable || length == 0 || end <= r.start || address >= region_end) continue;
    return fmt::format("0x{:08x} is in the {} (0x{:08x} to 0x{:08x}), which is read-only",
                       std::max<std::uint64_t>(address, r.start), r.name, r.start, region_end - 1);
  }
  return std::nullopt;
}

}  // namespace simboard::gdb
