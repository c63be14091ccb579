// IEEE 754 binary64 on its bit pattern: field access, packing, and the shared
// helpers that every double operation ends in.
//
// Significands in flight ("sig") carry the leading 1 at bit 62 and ten rounding bits
// below the 52 kept fraction bits; with an exponent "exp" they stand for
// sig * 2^(exp - 1084), so a normalised sig packs to the biased exponent exp + 1.
#pragma once

#include <cstdint>

#include "bits.hpp"

namespace runtime {

constexpr std::uint64_t kDefaultNaNF64 = 0x7FF8000000000000;
constexpr std::uint64_t kQuietBitF64 = 0x0008000000000000;

inline bool signF64UI(std::uint64_t a) { return (a >> 63) != 0; }
inline std::int32_t expF64UI(std::uint64_t a) { return static_cast<std::int32_t>(a >> 52) & 0x7FF; }
inline std::uint64_t fracF64UI(std::uint64_t a) { return a & 0x000FFFFFFFFFFFFF; }

// Adds rather than ORs, so a significand that rounded up to 2^53 carries into the
// exponent.
inline std::uint64_t packToF64UI(bool sign, std::int32_t exp, std::uint64_t sig) {
  return (static_cast<std::uint64_t>(sign) << 63) + (static_cast<std::uint64_t>(static_cast<std::uint32_t>(exp)) << 52) +
         sig;
}

inline bool isNaNF64UI(std::uint64_t a) { return (a & 0x7FFFFFFFFFFFFFFF) > 0x7FF0000000000000; }
inline bool isSigNaNF64UI(std::uint64_t a) {
  return (a & 0x7FF8000000000000) == 0x7FF0000000000000 && (a & 0x0007FFFFFFFFFFFF) != 0;
}

struct ExpSigF64 {
  std::int32_t exp;
  std::uint64_t sig;
};

// A subnormal's non-zero fraction shifted up to the implicit bit's place (bit 52),
// with the exponent that keeps its value.
inline ExpSigF64 normSubnormalF64Sig(std::uint64_t sig) {
  const int shiftDist = countLeadingZeros64(sig) - 11;
  return {1 - shiftDist, sig << shiftDist};
}

// The quiet NaN result for operands of which at least one is a NaN: a signalling
// NaN first, then the first NaN operand, quieted, payload kept.
std::uint64_t propagateNaNF64UI(std::uint64_t uiA, std::uint64_t uiB);

// Rounds sig to nearest, ties to even, and packs; handles overflow to infinity and
// underflow to subnormals or zero. sig has its leading 1 at bit 62 unless exp is
// below 0 or the value is subnormal anyway.
std::uint64_t roundPackToF64(bool sign, std::int32_t exp, std::uint64_t sig);

// The same for a non-zero sig of any magnitude: normalises first.
std::uint64_t normRoundPackToF64(bool sign, std::int32_t exp, std::uint64_t sig);

// Magnitude sum and difference of A and B; the result takes A's sign (flipped when
// |B| > |A| in the difference).
std::uint64_t addMagsF64(std::uint64_t uiA, std::uint64_t uiB);
std::uint64_t subMagsF64(std::uint64_t uiA, std::uint64_t uiB);

}  // namespace runtime
