// A signal's points for a chart, in bounded memory however long the run: the
// passes fall into at most kMaxBuckets buckets of equal width, the width doubling
// (neighbours merged) whenever the run outgrows them, and each bucket keeps its
// first, lowest, highest and last sample. Drawn in pass order, these points give
// every swing of the signal its full height, as a chart of every sample would,
// while a bucket stays narrower than a pixel; until the run fills the buckets,
// every sample is a point.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace simboard {

struct SignalPoint {
  std::uint64_t pass = 0;
  std::int64_t value = 0;
};

class SignalEnvelope {
 public:
  static constexpr std::size_t kMaxBuckets = 2048;

  // Passes come in increasing order.
  void add(std::uint64_t pass, std::int64_t value);
  // Every bucket's points in pass order, each pass once.
  std::vector<SignalPoint> points() const;
  // The lowest and highest values sampled; none before the first sample.
  std::optional<std::pair<std::int64_t, std::int64_t>> range() const;

 private:
  struct Bucket {
    SignalPoint first, low, high, last;
  };
  static Bucket merged(const Bucket& a, const Bucket& b);

  std::uint64_t origin_ = 0;  // the first pass sampled
  std::uint64_t width_ = 1;   // passes per bucket
  std::vector<Bucket> buckets_;
};

}  // namespace simboard
