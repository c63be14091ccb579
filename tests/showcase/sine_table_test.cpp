// The integer sine routine and the damped sine table main fills before its loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "routine_calls.hpp"

namespace {

using namespace showcase_test;
using simboard::StopKind;

// The rising quarter wave, x = 0 to 16: 1200000x - 2000x^3 + x^5, shifted right by 9.
constexpr std::array<std::int32_t, 17> kQuarterWave = {0,     2339,  4656,  6926,  9127,  11236,
                                                       13233, 15099, 16814, 18361, 19726, 20896,
                                                       21861, 22611, 23144, 23455, 23548};

// The undamped wave from the quarter wave: the second quarter retraces it, the
// second half is its negative.
constexpr std::int32_t wave(std::uint32_t x) {
  const std::uint32_t step = x % 32;
  const std::int32_t value = kQuarterWave[step <= 16 ? step : 32 - step];
  return x % 64 < 32 ? value : -value;
}

class SineTableTest : public BootedBoardTest {};

struct SineRow {
  std::uint32_t x;
  std::int32_t value;
};

// Plan: the turn at 16, the retrace (17, 31), the zero crossing and the negative
// half (32, 33, 48), the next period (64), and bits above the low six ignored.
constexpr SineRow kSine[] = {
    {17, 23455},
    {31, 2339},
    {32, 0},
    {33, -2339},
    {48, -23548},
    {64, 0},
    {0xffffffff, -2339},
    {0x80000010, 23548},
};

TEST_F(SineTableTest, IntSinValues) {
  for (std::uint32_t x = 0; x < kQuarterWave.size(); ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(kQuarterWave[x], call_int(b(), "int_sin", {x}));
  }
  for (const SineRow& row : kSine) {
    SCOPED_TRACE(row.x);
    EXPECT_EQ(row.value, call_int(b(), "int_sin", {row.x}));
  }
}

TEST_F(SineTableTest, IntSinHasPeriod64AndAnExactlyNegativeSecondHalf) {
  for (std::uint32_t x = 0; x < 64; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(wave(x), call_int(b(), "int_sin", {x}));
    EXPECT_EQ(wave(x), call_int(b(), "int_sin", {x | 0xffffffc0}));
  }
}

class SinewaveTest : public BootedBoardTest {
 protected:
  void SetUp() override {
    BootedBoardTest::SetUp();
    ASSERT_EQ(StopKind::Limit, b().run_passes(0).stop.kind);  // func_sin has run
  }
  std::int16_t entry(std::uint32_t index) {
    return static_cast<std::int16_t>(b().ram().read16(b().address_of("sinewave") + 2 * index));
  }
};

// Plan: the first half-wave (undivided) at its zeros, peak and retrace; the second
// (divided by 2, rounding toward zero at 33 and 63); later half-waves; the last
// entry written and the two never written.
constexpr SineRow kSamples[] = {
    {0, 0},
    {1, 2339},
    {8, 16814},
    {16, 23548},
    {24, 16814},
    {32, 0},
    {33, -1169},
    {40, -8407},
    {48, -11774},
    {56, -8407},
    {63, -1169},
    {64, 0},
    {80, 7849},
    {100, -2281},
    {112, -5887},
    {600, 884},
    {608, 0},
    {624, -1177},
    {627, -1130},
    {628, 0},
    {629, 0},
};

TEST_F(SinewaveTest, Samples) {
  for (const SineRow& row : kSamples) {
    SCOPED_TRACE(row.x);
    EXPECT_EQ(row.value, entry(row.x));
  }
}

// The peak of half-wave h, at 32h + 16, is 23548 / (h + 1), with the sign of h's half.
TEST_F(SinewaveTest, HalfWavePeaks) {
  constexpr std::array<std::int16_t, 20> kPeaks = {23548, -11774, 7849,  -5887, 4709,  -3924, 3364,
                                                   -2943, 2616,   -2354, 2140,  -1962, 1811,  -1682,
                                                   1569,  -1471,  1385,  -1308, 1239,  -1177};
  for (std::uint32_t h = 0; h < kPeaks.size(); ++h) {
    SCOPED_TRACE(h);
    EXPECT_EQ(kPeaks[h], entry(32 * h + 16));
    EXPECT_EQ(0, entry(32 * h));
  }
}

TEST_F(SinewaveTest, EveryEntryIsTheWaveDividedByItsHalfWaveNumber) {
  std::array<std::int16_t, 628> table{};
  for (std::uint32_t x = 0; x < table.size(); ++x) {
    SCOPED_TRACE(x);
    table[x] = entry(x);
    EXPECT_EQ(wave(x) / static_cast<std::int32_t>(x / 32 + 1), table[x]);  // C++ also rounds toward zero
  }
  EXPECT_EQ(16, std::max_element(table.begin(), table.end()) - table.begin());
  EXPECT_EQ(48, std::min_element(table.begin(), table.end()) - table.begin());
}

TEST_F(SinewaveTest, WrittenOnceBeforeTheLoop) {
  const auto before = b().ram().bytes(b().address_of("sinewave"), 1260);
  const std::vector<std::uint8_t> saved(before.begin(), before.end());
  ASSERT_EQ(StopKind::Limit, b().run_passes(3).stop.kind);
  const auto after = b().ram().bytes(b().address_of("sinewave"), 1260);
  EXPECT_EQ(saved, std::vector<std::uint8_t>(after.begin(), after.end()));
}

}  // namespace
