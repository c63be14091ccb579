// Runs one of our routines and the host's arithmetic on the same operands and
// counts where they differ, reporting the first few operand pairs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>

#include "float_formats.hpp"

namespace runtime_test {

inline constexpr int kRandomPairs = 10'000'000;

class MismatchLog {
 public:
  template <class Operand, class Result>
  void record(bool match, Operand a, Operand b, Result expected, Result actual) {
    if (match) {
      return;
    }
    if (++count_ <= 10) {
      ADD_FAILURE() << std::hex << std::showbase << "operands " << a << ", " << b << ": host " << expected
                    << ", ours " << actual;
    }
  }
  int count() const { return count_; }

 private:
  int count_ = 0;
};

template <class F>
using BinaryRoutine = typename F::Bits (*)(typename F::Bits, typename F::Bits);

// `host` takes and returns host floating-point values.
template <class F, class HostOp>
void compareWithHost(MismatchLog& log, BinaryRoutine<F> ours, HostOp host, typename F::Bits a, typename F::Bits b) {
  const typename F::Bits expected = toBits<F>(host(toFloat<F>(a), toFloat<F>(b)));
  const typename F::Bits actual = ours(a, b);
  log.record(matchesHost<F>(expected, actual), a, b, expected, actual);
}

template <class F, class HostOp>
int mismatchesOnEveryPair(BinaryRoutine<F> ours, HostOp host, std::span<const typename F::Bits> values) {
  MismatchLog log;
  for (const auto a : values) {
    for (const auto b : values) {
      compareWithHost<F>(log, ours, host, a, b);
    }
  }
  return log.count();
}

// `draw` returns the next operand pair.
template <class F, class HostOp, class Draw>
int mismatchesOnRandomPairs(BinaryRoutine<F> ours, HostOp host, Draw draw) {
  MismatchLog log;
  for (int i = 0; i < kRandomPairs; ++i) {
    const auto [a, b] = draw();
    compareWithHost<F>(log, ours, host, a, b);
  }
  return log.count();
}

}  // namespace runtime_test
