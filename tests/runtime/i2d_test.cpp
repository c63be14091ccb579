// Int to double conversion: exact for every int, so the host's conversion is the
// reference everywhere.
#include "aeabi.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "expected_results.hpp"
#include "host_comparison.hpp"

namespace {

using namespace runtime_test;

TEST(IntToDouble, TableOfValues) {
  for (const Conversion& row : kI2dResults) {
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
