// A signal's envelope for the chart: every sample while the run is short, and a
// bounded number of points however long it grows, with the first and last samples
// and every extreme kept, so the chart shows each swing at its full height.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "signal_envelope.hpp"

namespace {

using simboard::SignalEnvelope;
using simboard::SignalPoint;

struct EnvelopeRow {
  const char* what;
  std::uint64_t first, last;  // passes sampled
  std::function<std::int64_t(std::uint64_t)> value;
};

// Plan: short runs that fit the buckets (every sample a point), long runs that
// merge them many times over: a square wave, a triangle, one spike in a flat line.
const EnvelopeRow kRows[] = {
    {"one sample", 5, 5, [](std::uint64_t) { return 3; }},
    {"as many passes as buckets", 0, SignalEnvelope::kMaxBuckets - 1, [](std::uint64_t p) { return p % 7; }},
    {"a square wave over a million passes", 0, 1'000'000,
     [](std::uint64_t p) { return (p / 500) % 2 ? -25000 : 25000; }},
    {"a triangle, from pass 17", 17, 300'017,
     [](std::uint64_t p) { return static_cast<std::int64_t>(p % 1000 < 500 ? p % 1000 : 1000 - p % 1000) - 250; }},
    {"one spike in a flat line", 0, 500'000, [](std::uint64_t p) { return p == 123'457 ? 99 : 0; }},
};

TEST(SignalEnvelopeTest, KeepsEveryExtremeInBoundedPoints) {
  for (const EnvelopeRow& row : kRows) {
    SCOPED_TRACE(row.what);
    SignalEnvelope envelope;
    std::int64_t low = row.value(row.first), high = low;
    for (std::uint64_t p = row.first; p <= row.last; ++p) {
      envelope.add(p, row.value(p));
      low = std::min(low, row.value(p));
      high = std::max(high, row.value(p));
    }
    const std::vector<SignalPoint> points = envelope.points();
    const std::uint64_t samples = row.last - row.first + 1;
    if (samples <= SignalEnvelope::kMaxBuckets) {
      EXPECT_EQ(samples, points.size());
    }
    EXPECT_LE(points.size(), 4 * SignalEnvelope::kMaxBuckets);
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(row.first, points.front().pass);
    EXPECT_EQ(row.last, points.back().pass);
    EXPECT_EQ(row.value(row.last), points.back().value);
    EXPECT_TRUE(std::ranges::is_sorted(points, std::less<>{}, &SignalPoint::pass));
    EXPECT_EQ(points.end(), std::ranges::adjacent_find(points, {}, &SignalPoint::pass));  // each pass once
    for (const SignalPoint& p : points) EXPECT_EQ(row.value(p.pass), p.value) << p.pass;  // only real samples
    const auto [drawn_low, drawn_high] = std::ranges::minmax(points, {}, &SignalPoint::value);
    EXPECT_EQ(low, drawn_low.value);
    EXPECT_EQ(high, drawn_high.value);
    EXPECT_EQ(std::make_pair(low, high), *envelope.range());
  }
}

TEST(SignalEnvelopeTest, NothingSampledHasNoRange) {
  const SignalEnvelope envelope;
  EXPECT_TRUE(envelope.points().empty());
  EXPECT_FALSE(envelope.range().has_value());
}

}  // namespace
