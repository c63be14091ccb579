/*
 * Condenses a stream of samples into a bounded row of buckets. add puts each sample into the
 * newest bucket or starts the next, halving the row when it is full; points and range read the
 * buckets without changing them.
 */
#include "signal_envelope.hpp"

#include <algorithm>

namespace simboard {

// `a` must be the earlier bucket; on equal values its sample is kept.
SignalEnvelope::Bucket SignalEnvelope::merged(const Bucket& a, const Bucket& b) {
  return {a.first, b.low.value < a.low.value ? b.low : a.low, b.high.value > a.high.value ? b.high : a.high, b.last};
}

void SignalEnvelope::add(std::uint64_t pass, std::int64_t value) {
  const SignalPoint point{pass, value};
  if (buckets_.empty()) origin_ = pass;
  // With passes from 1, pass 2049 would need bucket 2048, so the row shrinks to 1024 buckets of
  // two passes and the sample starts bucket 1024.
  while ((pass - origin_) / width_ >= kMaxBuckets) {
    std::vector<Bucket> halved;
    for (std::size_t i = 0; i < buckets_.size(); i += 2)
      halved.push_back(i + 1 < buckets_.size() ? merged(buckets_[i], buckets_[i + 1]) : buckets_[i]);
    buckets_ = std::move(halved);
    width_ *= 2;
  }
  const std::size_t index = (pass - origin_) / width_;
  if (index >= buckets_.size()) {
    buckets_.push_back({point, point, point, point});
    return;
  }
  Bucket& bucket = buckets_.back();
  if (value < bucket.low.value) bucket.low = point;
  if (value > bucket.high.value) bucket.high = point;
  bucket.last = point;
}

std::vector<SignalPoint> SignalEnvelope::points() const {
  std::vector<SignalPoint> points;
  for (const Bucket& b : buckets_) {
    SignalPoint corners[] = {b.first, b.low, b.high, b.last};
    // Sorting puts corners that are the same sample side by side, so the check below drops the
    // repeats.
    std::ranges::sort(corners, {}, &SignalPoint::pass);
    for (const SignalPoint& p : corners)
      if (points.empty() || points.back().pass != p.pass) points.push_back(p);
  }
  return points;
}

std::optional<std::pair<std::int64_t, std::int64_t>> SignalEnvelope::range() const {
  if (buckets_.empty()) return std::nullopt;
  std::pair<std::int64_t, std::int64_t> range{buckets_.front().low.value, buckets_.front().high.value};
  for (const Bucket& b : buckets_) range = {std::min(range.first, b.low.value), std::max(range.second, b.high.value)};
  return range;
}

}  // namespace simboard
