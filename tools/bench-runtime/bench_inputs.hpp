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

// Integer division.
std::vector<Operands> randomIntPairs();          // any int32, divisor not 0
std::vector<Operands> smallIntPairs();           // 0..60000 by 1..1000, as the image divides
std::vector<Operands> smallQuotientIntPairs();   // quotient 0..15, any signs
std::vector<Operands> zeroDivisorIntPairs();     // any dividend by 0
std::vector<Operands> zeroDividendIntPairs();    // 0 by any divisor but 0
std::vector<Operands> unitDivisorIntPairs();     // any dividend by 1 or -1
std::vector<Operands> intMinByMinusOnePairs();   // the one quotient that overflows
std::vector<Operands> intMinDividendIntPairs();  // INT_MIN by any other divisor
std::vector<Operands> zeroIntValues();           // 0 (a conversion's one special value)

// Doubles.
std::vector<Operands> randomDoublePairs();     // normal, any exponent, any signs
std::vector<Operands> closeDoublePairs();      // normal, exponents at most 8 apart
std::vector<Operands> subnormalDoublePairs();  // one subnormal operand, one normal
std::vector<Operands> zeroDoublePairs();       // a zero of either sign, one normal
std::vector<Operands> productDoublePairs();    // normal with a normal product
std::vector<Operands> specialDoublePairs();    // every pair of the host tests' special values

// The same pairs, each with its operands the other way round.
std::vector<Operands> swapped(std::vector<Operands> set);

// Floats.
std::vector<Operands> productFloatPairs();     // normal with a normal product
std::vector<Operands> subnormalFloatPairs();   // one subnormal operand, one normal
std::vector<Operands> zeroFloatPairs();        // a zero of either sign, one normal
std::vector<Operands> specialFloatPairs();

}  // namespace bench
