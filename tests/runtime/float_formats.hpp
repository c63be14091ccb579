// The two IEEE 754 formats under test, described once, so that the checks and the
// operand generators serve both.
#pragma once

#include <bit>
#include <cstdint>

namespace runtime_test {

struct Binary64 {
  using Bits = std::uint64_t;
  using Float = double;
  static constexpr int kFracBits = 52;
  static constexpr int kExpMax = 0x7FF;  // infinities and NaNs
  static constexpr int kBias = 0x3FF;
  static constexpr Bits kSignBit = Bits{1} << 63;
  static constexpr Bits kQuietBit = Bits{1} << (kFracBits - 1);
};

struct Binary32 {
  using Bits = std::uint32_t;
  using Float = float;
  static constexpr int kFracBits = 23;
  static constexpr int kExpMax = 0xFF;
  static constexpr int kBias = 0x7F;
  static constexpr Bits kSignBit = Bits{1} << 31;
  static constexpr Bits kQuietBit = Bits{1} << (kFracBits - 1);
};

template <class F>
constexpr typename F::Bits fracMask() {
  return (typename F::Bits{1} << F::kFracBits) - 1;
}

template <class F>
constexpr typename F::Bits pack(bool sign, int exp, typename F::Bits frac) {
  return (sign ? F::kSignBit : 0) | static_cast<typename F::Bits>(exp) << F::kFracBits | (frac & fracMask<F>());
}

template <class F>
constexpr bool isNaN(typename F::Bits a) {
  return (a & ~F::kSignBit) > pack<F>(false, F::kExpMax, 0);
}

template <class F>
typename F::Float toFloat(typename F::Bits a) {
  return std::bit_cast<typename F::Float>(a);
}

template <class F>
typename F::Bits toBits(typename F::Float a) {
  return std::bit_cast<typename F::Bits>(a);
}

// The result our routine must give where the host gave `expected`: the same bits,
// or, where the host gave a NaN, any quiet NaN.
template <class F>
bool matchesHost(typename F::Bits expected, typename F::Bits actual) {
  if (isNaN<F>(expected)) {
    return isNaN<F>(actual) && (actual & F::kQuietBit) != 0;
  }
  return expected == actual;
}

}  // namespace runtime_test
