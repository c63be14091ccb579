/*
 * Builds the benchmark's operand lists, as raw bit patterns held in 64-bit fields. Most generators
 * pass a small lambda to makeSet, which calls it with a Draw until the list is full; the lambda
 * shapes the random bits into one operand class. The Draw is seeded anew for each list, with a
 * different seed per generator, so asking for a list again gives the same pairs. Classes with a
 * single member are written out, and the special lists cross a table of boundary values with
 * itself.
 */
#include "bench_inputs.hpp"

#include <random>
#include <span>
#include <utility>

#include "boundary_operands.hpp"

namespace bench {
namespace {

constexpr int kSetSize = 4000;

class Draw {
 public:
  // The same seed restarts the same sequence, so adding or removing a draw in a lambda changes
  // each later pair of that set.
  explicit Draw(std::uint64_t seed) : rng_(seed) {}
  std::uint64_t bits() { return rng_(); }
  // Both ends are included and low must not exceed high: between(0, 15) takes the remainder by 16,
  // which gives 0 to 15.
  int between(int low, int high) { return low + static_cast<int>(rng_() % static_cast<std::uint64_t>(high - low + 1)); }
  // exp is the raw biased exponent, 0 to 2047. The mask keeps a random sign and the 52 fraction
  // bits, so 0x3FF gives a magnitude from 1 up to but not including 2, and 0 gives a subnormal or
  // a zero.
  std::uint64_t f64(int exp) {
    return (rng_() & 0x800FFFFFFFFFFFFF) | static_cast<std::uint64_t>(exp) << 52;
  }
  // As f64, with 23 fraction bits and a biased exponent of 0 to 255; the upper 32 bits stay zero.
  std::uint64_t f32(int exp) { return (rng_() & 0x807FFFFF) | static_cast<std::uint64_t>(exp) << 23; }

 private:
  std::mt19937_64 rng_;
};

template <class Make>
std::vector<Operands> makeSet(std::uint64_t seed, Make make) {
  Draw draw(seed);
  std::vector<Operands> set;
  set.reserve(kSetSize);
  while (set.size() < kSetSize) {
    set.push_back(make(draw));
  }
  return set;
}

// Crosses each value with each, itself included, so n values give n * n pairs and both orders of a
// pair are present.
template <class Bits>
std::vector<Operands> everyPair(std::span<const Bits> values) {
  std::vector<Operands> set;
  for (const Bits a : values) {
    for (const Bits b : values) {
      set.push_back({a, b});
    }
  }
  return set;
}

// A magnitude of uniformly chosen bit length 1 to 31, so that short and long
// operands are equally represented.
std::uint32_t anyLength(Draw& d) {
  // Bit 31 is forced on before the shift, so a shift of 1 leaves 31 significant bits and a shift
  // of 31 leaves the value 1. The result is never 0 and fits a positive int32.
  return static_cast<std::uint32_t>(d.bits() | 1u << 31) >> d.between(1, 31);
}

// Negates in unsigned arithmetic, which wraps instead of overflowing: 5 becomes 0xFFFFFFFB, which
// is -5.
std::int32_t withRandomSign(Draw& d, std::uint32_t magnitude) {
  return static_cast<std::int32_t>((d.bits() & 1) != 0 ? 0u - magnitude : magnitude);
}

// The step through uint32 prevents sign extension into the upper half: -1 is stored as
// 0x00000000FFFFFFFF.
Operands intPair(std::int32_t n, std::int32_t d) {
  return {static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(d)};
}

}  // namespace

std::vector<Operands> randomIntPairs() {
  return makeSet(1, [](Draw& d) {
    const std::uint64_t divisor = d.bits() & 0xFFFFFFFF;
    return Operands{d.bits() & 0xFFFFFFFF, divisor == 0 ? 1 : divisor};
  });
}

std::vector<Operands> smallIntPairs() {
  return makeSet(2, [](Draw& d) {
    return Operands{static_cast<std::uint64_t>(d.between(0, 60000)), static_cast<std::uint64_t>(d.between(1, 1000))};
  });
}

std::vector<Operands> smallQuotientIntPairs() {
  return makeSet(9, [](Draw& d) {
    // The shift leaves at most 27 bits, so even quotient 15 with the largest remainder stays below
    // 16 * divisor and thus below 2^31. Setting bit 0 keeps the divisor from being 0, which the %
    // below could not take.
    const std::uint32_t divisor = anyLength(d) >> 4 | 1;
    const auto quotient = static_cast<std::uint32_t>(d.between(0, 15));
    const auto remainder = static_cast<std::uint32_t>(d.bits() % divisor);
    return intPair(withRandomSign(d, divisor * quotient + remainder), withRandomSign(d, divisor));
  });
}

std::vector<Operands> zeroDivisorIntPairs() {
  return makeSet(10, [](Draw& d) { return intPair(static_cast<std::int32_t>(d.bits()), 0); });
}

std::vector<Operands> zeroDividendIntPairs() {
  return makeSet(15, [](Draw& d) { return intPair(0, withRandomSign(d, anyLength(d))); });
}

std::vector<Operands> unitDivisorIntPairs() {
  return makeSet(11, [](Draw& d) { return intPair(static_cast<std::int32_t>(d.bits()), withRandomSign(d, 1)); });
}

std::vector<Operands> intMinByMinusOnePairs() { return {intPair(INT32_MIN, -1)}; }

std::vector<Operands> intMinDividendIntPairs() {
  return makeSet(12, [](Draw& d) {
    const std::uint32_t magnitude = anyLength(d);
    // A magnitude of 1 becomes 2, since a random sign would otherwise give the divisor -1, which
    // has a set of its own, or 1.
    return intPair(INT32_MIN, withRandomSign(d, magnitude == 1 ? 2 : magnitude));
  });
}

std::vector<Operands> zeroIntValues() { return {intPair(0, 0)}; }

std::vector<Operands> randomDoublePairs() {
  return makeSet(3, [](Draw& d) { return Operands{d.f64(d.between(1, 2046)), d.f64(d.between(1, 2046))}; });
}

std::vector<Operands> closeDoublePairs() {
  return makeSet(4, [](Draw& d) {
    // The centre range leaves room for the offset of 8: exponents run from 915 to 1131, well
    // inside the normal range of 1 to 2046.
    const int exp = d.between(0x3FF - 100, 0x3FF + 100);
    return Operands{d.f64(exp), d.f64(exp + d.between(-8, 8))};
  });
}

std::vector<Operands> subnormalDoublePairs() {
  return makeSet(5, [](Draw& d) { return Operands{d.f64(0), d.f64(d.between(1000, 1100))}; });
}

std::vector<Operands> zeroDoublePairs() {
  return makeSet(8, [](Draw& d) { return Operands{d.bits() & 0x8000000000000000, d.f64(d.between(1, 2046))}; });
}

std::vector<Operands> productDoublePairs() {
  // The product's exponent is the sum less 1023, plus 1 if the significands carry: 512 + 512 -
  // 1023 = 1 at the low end, 1534 + 1534 - 1023 + 1 = 2046 at the high end, both still normal.
  return makeSet(6, [](Draw& d) { return Operands{d.f64(d.between(512, 1534)), d.f64(d.between(512, 1534))}; });
}

std::vector<Operands> productFloatPairs() {
  // The same bounds with a bias of 127: 64 + 64 - 127 = 1 and 190 + 190 - 127 + 1 = 254.
  return makeSet(7, [](Draw& d) { return Operands{d.f32(d.between(64, 190)), d.f32(d.between(64, 190))}; });
}

std::vector<Operands> subnormalFloatPairs() {
  return makeSet(13, [](Draw& d) {
    const std::uint64_t subnormal = d.f32(0);
    // Exponent 0 with an empty fraction would be a zero, so bit 0 is set then; the sign is kept.
    return Operands{(subnormal & 0x7FFFFF) == 0 ? subnormal | 1 : subnormal, d.f32(d.between(100, 200))};
  });
}

std::vector<Operands> zeroFloatPairs() {
  return makeSet(14, [](Draw& d) { return Operands{d.bits() & 0x80000000, d.f32(d.between(1, 254))}; });
}

// Takes the list by value and swaps within that copy, so a row and its mirrored row time the same
// pairs.
std::vector<Operands> swapped(std::vector<Operands> set) {
  for (Operands& o : set) {
    std::swap(o.a, o.b);
  }
  return set;
}

std::vector<Operands> specialDoublePairs() { return everyPair<std::uint64_t>(runtime_test::kBoundaryF64); }

std::vector<Operands> specialFloatPairs() { return everyPair<std::uint32_t>(runtime_test::kBoundaryF32); }

}  // namespace bench
