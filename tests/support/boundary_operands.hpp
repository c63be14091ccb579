// Boundary operands of each format, both signs of every number, and NaNs of both
// kinds. Every binary routine is checked on every pair of them.
#pragma once

#include <array>
#include <cstdint>

namespace runtime_test {

inline constexpr std::array<std::uint64_t, 26> kBoundaryF64 = {
    0x0000000000000000, 0x8000000000000000,  // zeros
    0x0000000000000001, 0x8000000000000001,  // smallest subnormal
    0x000FFFFFFFFFFFFF, 0x800FFFFFFFFFFFFF,  // largest subnormal
    0x0010000000000000, 0x8010000000000000,  // smallest normal
    0x3FF0000000000000, 0xBFF0000000000000,  // 1
    0x3FF0000000000001, 0xBFF0000000000001,  // 1 + ulp
    0x3FF8000000000000, 0xBFF8000000000000,  // 1.5
    0x3FE0000000000000, 0xBFE0000000000000,  // 0.5
    0x7FEFFFFFFFFFFFFF, 0xFFEFFFFFFFFFFFFF,  // largest finite
    0x7FF0000000000000, 0xFFF0000000000000,  // infinities
    0x7FF8000000000000, 0xFFF8000000000000,  // quiet NaNs
    0x7FFFFFFFFFFFFFFF,                      // quiet NaN, all payload bits
    0x7FF0000000000001, 0xFFF4000000000000,  // signalling NaNs
    0x7FF7FFFFFFFFFFFF,                      // signalling NaN, all payload bits
};

inline constexpr std::array<std::uint32_t, 26> kBoundaryF32 = {
    0x00000000, 0x80000000,  // zeros
    0x00000001, 0x80000001,  // smallest subnormal
    0x007FFFFF, 0x807FFFFF,  // largest subnormal
    0x00800000, 0x80800000,  // smallest normal
    0x3F800000, 0xBF800000,  // 1
    0x3F800001, 0xBF800001,  // 1 + ulp
    0x3FC00000, 0xBFC00000,  // 1.5
    0x3F000000, 0xBF000000,  // 0.5
    0x7F7FFFFF, 0xFF7FFFFF,  // largest finite
    0x7F800000, 0xFF800000,  // infinities
    0x7FC00000, 0xFFC00000,  // quiet NaNs
    0x7FFFFFFF,              // quiet NaN, all payload bits
    0x7F800001, 0xFFA00000,  // signalling NaNs
    0x7FBFFFFF,              // signalling NaN, all payload bits
};

}  // namespace runtime_test
