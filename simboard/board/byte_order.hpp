// The target's byte order.
#pragma once

#include <cstdint>
#include <span>

namespace simboard {

// Big-endian reads and writes of unaligned host bytes: the one place where the
// target's byte order is turned into host values and back.
std::uint64_t load_be(std::span<const std::uint8_t> bytes);
void store_be(std::span<std::uint8_t> bytes, std::uint64_t value);

}  // namespace simboard
