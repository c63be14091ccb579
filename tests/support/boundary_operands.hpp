// Boundary operands of each format, both signs of every number, and NaNs of both
// kinds. Every binary routine is checked on every pair of them.
#pragma once

#include <array>
#include <cstdint>

namespace runtime_test {

// The boundary operands of the binary format of Bits with kFractionBits
// fraction bits, the same classes in the same order for every format.
template <class Bits, int kFractionBits>
constexpr std::array<Bits, 26> boundary_operands() {
  constexpr int kExponentBits = int{sizeof(Bits)} * 8 - 1 - kFractionBits;
  constexpr Bits kSign = Bits{1} << (sizeof(Bits) * 8 - 1);
  constexpr Bits kFraction = (Bits{1} << kFractionBits) - 1;                      // every fraction bit
  constexpr Bits kQuiet = Bits{1} << (kFractionBits - 1);                         // the fraction's top bit
  constexpr Bits kOne = ((Bits{1} << (kExponentBits - 1)) - 1) << kFractionBits;  // the biased exponent 0
  constexpr Bits kInfinity = kSign - 1 - kFraction;                               // exponent all ones
  return {
      0,                        kSign,                                   // zeros
      1,                        kSign | 1,                               // smallest subnormal
      kFraction,                kSign | kFraction,                       // largest subnormal
      kFraction + 1,            kSign | (kFraction + 1),                 // smallest normal
      kOne,                     kSign | kOne,                            // 1
      kOne + 1,                 kSign | (kOne + 1),                      // 1 + ulp
      kOne | kQuiet,            kSign | kOne | kQuiet,                   // 1.5
      kOne - (kFraction + 1),   kSign | (kOne - (kFraction + 1)),        // 0.5
      kInfinity - 1,            kSign | (kInfinity - 1),                 // largest finite
      kInfinity,                kSign | kInfinity,                       // infinities
      kInfinity | kQuiet,       kSign | kInfinity | kQuiet,              // quiet NaNs
      kInfinity | kFraction,                                             // quiet NaN, all payload bits
      kInfinity | 1,            kSign | kInfinity | kQuiet >> 1,         // signalling NaNs
      kInfinity | (kQuiet - 1),                                          // signalling NaN, all payload bits
  };
}

inline constexpr std::array<std::uint64_t, 26> kBoundaryF64 = boundary_operands<std::uint64_t, 52>();
inline constexpr std::array<std::uint32_t, 26> kBoundaryF32 = boundary_operands<std::uint32_t, 23>();

// Two rows written out, which the classes above must give.
static_assert(kBoundaryF64[16] == 0x7FEFFFFFFFFFFFFF && kBoundaryF64[24] == 0xFFF4000000000000);
static_assert(kBoundaryF32[16] == 0x7F7FFFFF && kBoundaryF32[24] == 0xFFA00000);

}  // namespace runtime_test
