#include "aeabi.hpp"
#include "f64.hpp"
#include "f64_round_pack.hpp"

using namespace runtime;

namespace {

// The product of finite non-zero operands; sigA and sigB are fractions, or
// normalised subnormal significands.
[[gnu::always_inline]] inline uint64_t mulFiniteF64(bool signZ, int32_t expA, uint64_t sigA,
                                                         int32_t expB, uint64_t sigB) {
  int32_t expZ = expA + expB - 0x3FF;
  sigA = (sigA | 0x0010000000000000) << 11;
  sigB = (sigB | 0x0010000000000000) << 10;
  uint64_t sigZ = mulHigh64Jam(sigA, sigB);
  if (sigZ < 0x4000000000000000) {
    --expZ;
    sigZ <<= 1;
  }

  return roundPackToF64(signZ, expZ, sigZ);
}

// Operands of which at least one is zero, subnormal, infinite or NaN. Kept out of
// line so that the common path needs few registers.
[[gnu::noinline]] uint64_t mulSpecialF64(uint64_t uiA, uint64_t uiB) {
  const bool signZ = signF64UI(uiA) != signF64UI(uiB);
  int32_t expA = expF64UI(uiA);
  uint64_t sigA = fracF64UI(uiA);
  int32_t expB = expF64UI(uiB);
  uint64_t sigB = fracF64UI(uiB);

  if (expA == 0x7FF) {
    if (sigA != 0 || (expB == 0x7FF && sigB != 0)) {
      return propagateNaNF64UI(uiA, uiB);
    }
    return (expB | sigB) == 0 ? kDefaultNaNF64 : packToF64UI(signZ, 0x7FF, 0);
  }
  if (expB == 0x7FF) {
    if (sigB != 0) {
      return propagateNaNF64UI(uiA, uiB);
    }
    return (expA | sigA) == 0 ? kDefaultNaNF64 : packToF64UI(signZ, 0x7FF, 0);
  }
  if (expA == 0) {
    if (sigA == 0) {
      return packToF64UI(signZ, 0, 0);
    }
    const ExpSigF64 norm = normSubnormalF64Sig(sigA);
    expA = norm.exp;
    sigA = norm.sig;
  }
  if (expB == 0) {
    if (sigB == 0) {
      return packToF64UI(signZ, 0, 0);
    }
    const ExpSigF64 norm = normSubnormalF64Sig(sigB);
    expB = norm.exp;
    sigB = norm.sig;
  }

  return mulFiniteF64(signZ, expA, sigA, expB, sigB);
}

}  // namespace

// The reference model of dmul_arm.S, which the image runs: built for the host,
// where the tests check it against the host FPU, and the target tests check the
// assembly against it.
uint64_t __aeabi_dmul(uint64_t uiA, uint64_t uiB) {
  const int32_t expA = expF64UI(uiA);
  const int32_t expB = expF64UI(uiB);
  if (static_cast<uint32_t>(expA - 1) >= 0x7FE || static_cast<uint32_t>(expB - 1) >= 0x7FE) {
    return mulSpecialF64(uiA, uiB);
  }
  return mulFiniteF64(signF64UI(uiA) != signF64UI(uiB), expA, fracF64UI(uiA), expB, fracF64UI(uiB));
}
