// The fixed, seeded operand sets the benchmark times every routine on.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

// Two operands as bit patterns: a double, a float or an int in the low bits.
struct Operands {
  std::uint64_t a;
  std::uint64_t b;
};

std::vector<Operands> randomIntPairs();        // any int32, divisor not 0
std::vector<Operands> smallIntPairs();         // 0..60000 by 1..1000, as the image divides
std::vector<Operands> randomDoublePairs();     // normal, any exponent, any signs
std::vector<Operands> closeDoublePairs();      // normal, exponents at most 8 apart
std::vector<Operands> subnormalDoublePairs();  // one subnormal operand, one normal
std::vector<Operands> zeroDoublePairs();       // a zero of either sign, one normal
std::vector<Operands> productDoublePairs();    // normal with a normal product
std::vector<Operands> productFloatPairs();     // normal with a normal product
std::vector<Operands> specialDoublePairs();    // every pair of the host tests' special values
std::vector<Operands> specialFloatPairs();

}  // namespace bench
