#include "aeabi.hpp"
#include "f32.hpp"
#include "f32_round_pack.hpp"

using namespace runtime;

namespace {

// The product of finite non-zero operands; sigA and sigB are fractions, or
// normalised subnormal significands.
[[gnu::always_inline]] inline uint32_t mulFiniteF32(bool signZ, int32_t expA, uint32_t sigA,
                                                         int32_t expB, uint32_t sigB) {
  int32_t expZ = expA + expB - 0x7F;
  sigA = (sigA | 0x00800000) << 7;
  sigB = (sigB | 0x00800000) << 8;
  const uint64_t product = static_cast<uint64_t>(sigA) * sigB;
  uint32_t sigZ = static_cast<uint32_t>(product >> 32) | (static_cast<uint32_t>(product) != 0);
  if (sigZ < 0x40000000) {
    --expZ;
    sigZ <<= 1;
  }

  return roundPackToF32(signZ, expZ, sigZ);
}

// Operands of which at least one is zero, subnormal, infinite or NaN. Kept out of
// line so that the common path needs few registers.
[[gnu::noinline]] uint32_t mulSpecialF32(uint32_t uiA, uint32_t uiB) {
  const bool signZ = signF32UI(uiA) != signF32UI(uiB);
  int32_t expA = expF32UI(uiA);
  uint32_t sigA = fracF32UI(uiA);
  int32_t expB = expF32UI(uiB);
  uint32_t sigB = fracF32UI(uiB);

  if (expA == 0xFF) {
    if (sigA != 0 || (expB == 0xFF && sigB != 0)) {
      return propagateNaNF32UI(uiA, uiB);
    }
    return (expB | static_cast<int32_t>(sigB)) == 0 ? kDefaultNaNF32 : packToF32UI(signZ, 0xFF, 0);
  }
  if (expB == 0xFF) {
    if (sigB != 0) {
      return propagateNaNF32UI(uiA, uiB);
    }
    return (expA | static_cast<int32_t>(sigA)) == 0 ? kDefaultNaNF32 : packToF32UI(signZ, 0xFF, 0);
  }
  if (expA == 0) {
    if (sigA == 0) {
      return packToF32UI(signZ, 0, 0);
    }
    const ExpSigF32 norm = normSubnormalF32Sig(sigA);
    expA = norm.exp;
    sigA = norm.sig;
  }
  if (expB == 0) {
    if (sigB == 0) {
      return packToF32UI(signZ, 0, 0);
    }
    const ExpSigF32 norm = normSubnormalF32Sig(sigB);
    expB = norm.exp;
    sigB = norm.sig;
  }

  return mulFiniteF32(signZ, expA, sigA, expB, sigB);
}

}  // namespace

// The reference model of fmul_arm.S, which the image runs: built for the host,
// where the tests check it against the host FPU, and the target tests check the
// assembly against it.
uint32_t __aeabi_fmul(uint32_t uiA, uint32_t uiB) {
  const int32_t expA = expF32UI(uiA);
  const int32_t expB = expF32UI(uiB);
  if (static_cast<uint32_t>(expA - 1) >= 0xFE || static_cast<uint32_t>(expB - 1) >= 0xFE) {
    return mulSpecialF32(uiA, uiB);
  }
  return mulFiniteF32(signF32UI(uiA) != signF32UI(uiB), expA, fracF32UI(uiA), expB, fracF32UI(uiB));
}
