// Seeded random operands for the floating-point routines, drawn in classes so that
// the rare cases are frequent: every exponent range, subnormals, results near
// overflow and underflow, exact results, rounding ties and cancellation.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>

#include "float_formats.hpp"

namespace runtime_test {

template <class F>
class RandomOperands {
 public:
  using Bits = typename F::Bits;
  using Pair = std::pair<Bits, Bits>;

  explicit RandomOperands(std::uint64_t seed) : rng_(seed) {}

  // Operands of an addition or subtraction; signs independent, so both add and
  // subtract magnitudes.
  Pair sumPair() {
    const int expA = exponent();
    switch (below(16)) {
      case 0:
        return {anyPattern(), anyPattern()};
      case 1:
      case 2:
        return {number(expA), number(exponent())};
      case 3:
      case 4:
      case 5:
      case 6:
        return {number(expA), number(expA + between(-2, 2))};  // cancellation
      case 7:
      case 8:
      case 9:
        return {number(expA), number(expA + between(-F::kFracBits - 12, F::kFracBits + 12))};
      case 10:
        return {number(between(F::kExpMax - 3, F::kExpMax - 1)), number(between(F::kExpMax - 60, F::kExpMax - 1))};
      case 11:
        return {number(between(0, 3)), number(between(0, 3))};
      case 12: {  // equal magnitudes: exact zeros and doublings
        const Bits a = number(expA);
        return {a, below(2) != 0 ? a : a ^ F::kSignBit};
      }
      default: {  // the smaller operand ends one bit below the larger one's last place
        const int expDiff = between(1, F::kFracBits + 2);
        const int expSmall = between(0, F::kExpMax - 1 - expDiff);
        const int trailing = std::clamp(expDiff - 1 + between(-1, 1), 0, F::kFracBits);
        const Bits big = number(expSmall + expDiff);
        const Bits small = pack<F>(sign(), expSmall, fractionEndingAt(trailing));
        return below(2) != 0 ? Pair{big, small} : Pair{small, big};
      }
    }
  }

  // Operands of a multiplication, by the exponent range of the product.
  Pair productPair() {
    switch (below(16)) {
      case 0:
        return {anyPattern(), anyPattern()};
      case 1:
      case 2:
        return {number(exponent()), number(exponent())};
      case 3:
      case 4:
      case 5:
      case 6:
        return withProductExponent(between(1, F::kExpMax - 1), false);
      case 7:
      case 8:
        return withProductExponent(between(F::kExpMax - 3, F::kExpMax + 1), false);  // near overflow
      case 9:
      case 10:
        return withProductExponent(between(-F::kFracBits - 3, 2), false);  // near underflow
      case 11: {
        const Bits subnormal = pack<F>(sign(), 0, fraction());
        const Bits other = number(exponent());
        return below(2) != 0 ? Pair{subnormal, other} : Pair{other, subnormal};
      }
      default:
        return withProductExponent(between(-F::kFracBits - 3, F::kExpMax + 1), true);
    }
  }

  // Operands of a comparison: equal, adjacent, opposite and unrelated values.
  Pair comparePair() {
    const Bits a = below(8) == 0 ? anyPattern() : number(exponent());
    switch (below(8)) {
      case 0:
        return {a, anyPattern()};
      case 1:
        return {a, number(exponent())};
      case 2:
        return {a, a};
      case 3:
        return {a, a + 1};
      case 4:
        return {a, a - 1};
      case 5:
        return {a, a ^ F::kSignBit};
      case 6:
        return {below(2) != 0 ? Bits{0} : F::kSignBit, pack<F>(sign(), between(0, 1), fraction())};
      default:
        return {a, number(static_cast<int>((a >> F::kFracBits) & static_cast<Bits>(F::kExpMax)))};
    }
  }

  std::uint64_t next() { return rng_(); }

 private:
  // A product whose exponent is near expZ (biased): the exponents of the operands
  // are split at random. With `tie`, the operands' significant bits together come
  // to about one more than the format keeps, so the product is often exactly half
  // way between two representable values.
  Pair withProductExponent(int expZ, bool tie) {
    const int sum = expZ + F::kBias;
    const int expA = between(std::max(1, sum - (F::kExpMax - 1)), std::min(F::kExpMax - 1, sum - 1));
    const int expB = std::clamp(sum - expA, 0, F::kExpMax - 1);
    if (!tie) {
      return {number(expA), number(expB)};
    }
    const int bitsA = between(1, F::kFracBits);
    const int bitsB = std::clamp(F::kFracBits + 2 - bitsA + between(-1, 1), 1, F::kFracBits + 1);
    return {pack<F>(sign(), expA, fractionEndingAt(F::kFracBits + 1 - bitsA)),
            pack<F>(sign(), expB, fractionEndingAt(F::kFracBits + 1 - bitsB))};
  }

  Bits anyPattern() { return static_cast<Bits>(rng_()); }

  // A finite number of biased exponent exp (clamped to the finite range).
  Bits number(int exp) { return pack<F>(sign(), std::clamp(exp, 0, F::kExpMax - 1), fraction()); }

  // A fraction of one of several shapes: uniform; with a run of trailing zeros
  // (short significands: exact results, ties); all ones or nearly (carries); or few
  // low bits.
  Bits fraction() {
    switch (below(8)) {
      case 0:
      case 1:
      case 2:
      case 3:
        return static_cast<Bits>(rng_()) & fracMask<F>();
      case 4:
      case 5:
        return fractionEndingAt(between(0, F::kFracBits));
      case 6:
        return fracMask<F>() - (static_cast<Bits>(rng_()) & 0xF);
      default:
        return static_cast<Bits>(rng_()) & 0xFF;
    }
  }

  // A random fraction whose lowest set bit is `trailing` (the implicit bit when
  // trailing is kFracBits, giving fraction 0).
  Bits fractionEndingAt(int trailing) {
    const Bits upper = static_cast<Bits>(rng_()) << trailing << 1;
    return (upper | Bits{1} << trailing) & fracMask<F>();
  }

  int exponent() { return between(0, F::kExpMax); }
  bool sign() { return below(2) != 0; }
  unsigned below(unsigned n) { return static_cast<unsigned>(rng_() % n); }
  int between(int low, int high) { return low + static_cast<int>(below(static_cast<unsigned>(high - low + 1))); }

  std::mt19937_64 rng_;
};

}  // namespace runtime_test
