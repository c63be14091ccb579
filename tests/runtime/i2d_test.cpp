// Int to double conversion: exact for every int, so the host's conversion is the
// reference everywhere.
#include "aeabi.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>

#include "host_comparison.hpp"

namespace {

using namespace runtime_test;

struct Conversion {
  std::int32_t value;
  std::uint64_t bits;
};

constexpr Conversion kConversions[] = {
    {0, 0x0000000000000000},  // +0, never -0
    {1, 0x3FF0000000000000},
    {-1, 0xBFF0000000000000},
    {2, 0x4000000000000000},
    {3, 0x4008000000000000},
    {472, 0x407D800000000000},
    {INT_MAX, 0x41DFFFFFFFC00000},
    {INT_MIN, 0xC1E0000000000000},
    {INT_MIN + 1, 0xC1DFFFFFFFC00000},
    {0x40000000, 0x41D0000000000000},
    {0x00010001, 0x40F0001000000000},
};

TEST(IntToDouble, TableOfValues) {
  for (const Conversion& row : kConversions) {
    SCOPED_TRACE(row.value);
    EXPECT_EQ(row.bits, __aeabi_i2d(row.value));
  }
}

TEST(IntToDouble, EveryPowerOfTwoAndItsNeighboursMatchesHost) {
  MismatchLog log;
  for (int shift = 0; shift < 32; ++shift) {
    // Neighbours in unsigned arithmetic: at shift 31 they wrap, which int may not.
    const std::uint32_t power = 1u << shift;
    for (const std::uint32_t bits : {power, power - 1, power + 1, 0 - power, 0 - power - 1, 0 - power + 1}) {
      const auto value = static_cast<std::int32_t>(bits);
      log.record(toBits<Binary64>(value) == __aeabi_i2d(value), value, 0, toBits<Binary64>(value), __aeabi_i2d(value));
    }
  }
  EXPECT_EQ(0, log.count());
}

TEST(IntToDouble, RandomValuesMatchHost) {
  std::mt19937_64 rng(0x12d);
  MismatchLog log;
  for (int i = 0; i < kRandomPairs; ++i) {
    const std::uint64_t bits = rng();
    const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits) >> (bits >> 59));
    const std::uint64_t expected = toBits<Binary64>(static_cast<double>(value));
    const std::uint64_t actual = __aeabi_i2d(value);
    log.record(expected == actual, value, 0, expected, actual);
  }
  EXPECT_EQ(0, log.count());
}

}  // namespace
