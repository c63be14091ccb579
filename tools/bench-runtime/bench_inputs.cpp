#include "bench_inputs.hpp"

#include <random>
#include <span>

#include "boundary_operands.hpp"

namespace bench {
namespace {

constexpr int kSetSize = 4000;

class Draw {
 public:
  explicit Draw(std::uint64_t seed) : rng_(seed) {}
  std::uint64_t bits() { return rng_(); }
  int between(int low, int high) { return low + static_cast<int>(rng_() % static_cast<std::uint64_t>(high - low + 1)); }
  std::uint64_t f64(int exp) {
    return (rng_() & 0x800FFFFFFFFFFFFF) | static_cast<std::uint64_t>(exp) << 52;
  }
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

std::vector<Operands> randomDoublePairs() {
  return makeSet(3, [](Draw& d) { return Operands{d.f64(d.between(1, 2046)), d.f64(d.between(1, 2046))}; });
}

std::vector<Operands> closeDoublePairs() {
  return makeSet(4, [](Draw& d) {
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
  return makeSet(6, [](Draw& d) { return Operands{d.f64(d.between(512, 1534)), d.f64(d.between(512, 1534))}; });
}

std::vector<Operands> productFloatPairs() {
  return makeSet(7, [](Draw& d) { return Operands{d.f32(d.between(64, 190)), d.f32(d.between(64, 190))}; });
}

std::vector<Operands> specialDoublePairs() { return everyPair<std::uint64_t>(runtime_test::kBoundaryF64); }

std::vector<Operands> specialFloatPairs() { return everyPair<std::uint32_t>(runtime_test::kBoundaryF32); }

}  // namespace bench
