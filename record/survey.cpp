/*
 * Surveys one channel in a single streaming pass: add() is given the samples block by block in
 * order, and finish() then turns the running sums into the ChannelStatistics and ChannelDamage
 * that statistics() and damage() return. For each finite sample, add() updates the central
 * moments, the sums of its stationarity segment, the running extremes and the current run of equal
 * samples. run_ended() tallies each completed run as clipped, long or both, judged against the
 * extremes as they stand at that moment. finish() closes the last run and separates long runs at
 * the final extremes from flat-lined ones. It then computes the segment RMS values and the
 * reverse-arrangements verdict.
 */
#include "record/survey.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kolmaren::record {

namespace {

// Only the first five stretches of each kind are kept as examples; the counts and sample totals go
// on past them.
constexpr std::size_t STRETCHES_KEPT = 5;
// Long runs kept before those at the final extremes are set apart: enough
// that a few flat-lined ones remain to be named.
constexpr std::size_t LONG_RUNS_KEPT = 4 * STRETCHES_KEPT;
constexpr double Z_95 = 1.959963984540054;  // two-sided 5 % of the normal distribution
// Fewer samples per segment than this and the segments' RMS values scatter
// too much for a verdict.
constexpr long long MIN_SEGMENT_SAMPLES = 100;

}  // namespace

// expected_ is at least 1, so the segment bounds are defined for an empty claim. The flat run is
// at least CLIP_MIN_RUN: at 1000 Hz it is ceil(0.1 x 1000) = 100 samples, while at 20 Hz ceil(2) =
// 2 is raised to 5.
ChannelSurvey::ChannelSurvey(long long expected_samples, double rate_hz)
    : expected_(std::max<long long>(expected_samples, 1)),
      seg_sum_(STATIONARITY_SEGMENTS, 0.0),
      seg_sum_sq_(STATIONARITY_SEGMENTS, 0.0),
      seg_count_(STATIONARITY_SEGMENTS, 0),
      segment_end_(expected_ / STATIONARITY_SEGMENTS),
      flat_min_run_(std::max(CLIP_MIN_RUN, std::llround(std::ceil(FLAT_MIN_SECONDS * rate_hz)))) {
  // Starting from the infinities makes the first finite sample both the maximum and the minimum.
  stats_.max = -std::numeric_limits<double>::infinity();
  stats_.min = std::numeric_limits<double>::infinity();
}

// Terriberry's update of the central moments for one more sample.
void ChannelSurvey::moment(double x) {
  // n1 is the count before this sample and n the count after it.
  const double n1 = static_cast<double>(stats_.finite);
  ++stats_.finite;
  const double n = static_cast<double>(stats_.finite);
  const double delta = x - mean_;
  const double delta_n = delta / n;
  const double delta_n2 = delta_n * delta_n;
  const double term1 = delta * delta_n * n1;
  mean_ += delta_n;
  // m4 needs the old m2 and m3, and m3 needs the old m2, so the three are updated in this order.
  m4_ += term1 * delta_n2 * (n * n - 3 * n + 3) + 6 * delta_n2 * m2_ - 4 * delta_n * m3_;
  m3_ += term1 * delta_n * (n - 2) - 3 * delta_n * m2_;
  m2_ += term1;
  sum_sq_ += x * x;
}

// A run counted here at the running max or min is dropped again by add() if a later sample passes
// that extreme. Because flat_min_run_ >= CLIP_MIN_RUN, a long run at an extreme enters both
// tallies, and finish() subtracts it from the long ones.
void ChannelSurvey::run_ended() {
  if (run_length_ >= CLIP_MIN_RUN) {
    const Stretch s{run_first_, run_length_, run_value_};
    if (run_value_ == stats_.max) {
      ++at_max_count_;
      at_max_samples_ += run_length_;
      if (at_max_.size() < STRETCHES_KEPT) at_max_.push_back(s);
    }
    if (run_value_ == stats_.min) {
      ++at_min_count_;
      at_min_samples_ += run_length_;
      if (at_min_.size() < STRETCHES_KEPT) at_min_.push_back(s);
    }
  }
  if (run_length_ >= flat_min_run_) {
    const Stretch s{run_first_, run_length_, run_value_};
    ++long_count_;
    long_samples_ += run_length_;
    if (long_runs_.size() < LONG_RUNS_KEPT) long_runs_.push_back(s);
    if (run_value_ == stats_.max) {
      ++long_at_max_count_;
      long_at_max_samples_ += run_length_;
    }
    if (run_value_ == stats_.min) {
      ++long_at_min_count_;
      long_at_min_samples_ += run_length_;
    }
  }
}

void ChannelSurvey::add(double* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // The index counts every sample, finite or not, so stretch positions and segment bounds are in
    // file samples.
    const long long index = stats_.samples++;
    double x = samples[i];
    // A non-finite sample is written back as the last finite value. It ends the current run but
    // does not enter the moments, segments or extremes; resetting run_length_ makes the next
    // sample start a fresh run.
    if (!std::isfinite(x)) {
      if (damage_.non_finite++ == 0) damage_.first_non_finite = index;
      samples[i] = held_;
      run_ended();
      run_length_ = 0;
      continue;
    }
    held_ = x;
    moment(x);
    // With expected 1000, segment k covers indices 50k to 50k + 49. segment_ stops at the last
    // segment, so samples beyond the expected count all fall into it.
    while (index >= segment_end_ && segment_ + 1 < STATIONARITY_SEGMENTS) {
      ++segment_;
      segment_end_ = (segment_ + 1) * expected_ / STATIONARITY_SEGMENTS;
    }
    const auto segment = static_cast<std::size_t>(segment_);
    seg_sum_[segment] += x;
    seg_sum_sq_[segment] += x * x;
    ++seg_count_[segment];
    // A new extreme makes the stretches at the old one ordinary samples.
    if (x > stats_.max) {
      stats_.max = x;
      at_max_.clear();
      at_max_count_ = at_max_samples_ = 0;
      long_at_max_count_ = long_at_max_samples_ = 0;
    }
    if (x < stats_.min) {
      stats_.min = x;
      at_min_.clear();
      at_min_count_ = at_min_samples_ = 0;
      long_at_min_count_ = long_at_min_samples_ = 0;
    }
    if (run_length_ > 0 && x == run_value_) {
      ++run_length_;
    } else {
      run_ended();
      run_value_ = x;
      run_first_ = index;
      run_length_ = 1;
    }
  }
}

void ChannelSurvey::finish() {
  run_ended();
  run_length_ = 0;
  ChannelStatistics& s = stats_;
  const double n = static_cast<double>(s.finite);
  if (s.finite == 0) {
    damage_.flat = true;
    return;
  }
  s.mean = mean_;
  s.rms = std::sqrt(sum_sq_ / n);
  s.std_dev = std::sqrt(m2_ / n);
  // Written as !(m2_ > 0) so that a NaN sum also counts as flat. A flat channel keeps zero
  // skewness and kurtosis, and no stretches or segments.
  damage_.flat = !(m2_ > 0);
  if (damage_.flat) return;
  // Equal to (m3/n) / (m2/n)^1.5 and (m4/n) / (m2/n)^2; the kurtosis is not reduced by 3, so a
  // Gaussian gives about 3.
  s.skewness = std::sqrt(n) * m3_ / std::pow(m2_, 1.5);
  s.kurtosis = n * m4_ / (m2_ * m2_);
  // For example, mean 0, max 3, min -4 and std_dev 1 give a crest factor of 4.
  s.crest_factor = std::max(s.max - s.mean, s.mean - s.min) / s.std_dev;

  damage_.clipped = at_max_;
  damage_.clipped.insert(damage_.clipped.end(), at_min_.begin(), at_min_.end());
  std::sort(damage_.clipped.begin(), damage_.clipped.end(),
            [](const Stretch& a, const Stretch& b) { return a.first < b.first; });
  damage_.clipped_stretches = at_max_count_ + at_min_count_;
  damage_.clipped_samples = at_max_samples_ + at_min_samples_;

  // Long runs at the final extremes were named as clipped; the others are
  // the flat-lined stretches.
  damage_.flat_stretch_count = long_count_ - long_at_max_count_ - long_at_min_count_;
  damage_.flat_stretch_samples = long_samples_ - long_at_max_samples_ - long_at_min_samples_;
  for (const Stretch& run : long_runs_) {
    const bool clipped = run.value == s.max || run.value == s.min;
    if (!clipped && damage_.flat_stretches.size() < STRETCHES_KEPT) damage_.flat_stretches.push_back(run);
  }

  // Segment RMS about the record's mean; the reverse-arrangements test
  // (Bendat and Piersol) looks for a trend in them.
  bool enough = true;
  for (int k = 0; k < STATIONARITY_SEGMENTS; ++k) {
    const auto kk = static_cast<std::size_t>(k);
    const double c = static_cast<double>(seg_count_[kk]);
    // Sum of (x - mean)^2 = sum x^2 - 2 mean sum x + c mean^2. A segment under 100 samples leaves
    // reverse_arrangements at -1 and stationary true.
    if (seg_count_[kk] < MIN_SEGMENT_SAMPLES) enough = false;
    const double ms =
        c > 0 ? (seg_sum_sq_[kk] - 2 * s.mean * seg_sum_[kk] + c * s.mean * s.mean) / c : 0.0;
    s.segment_rms.push_back(std::sqrt(std::max(ms, 0.0)));
  }
  if (!enough) return;
  int arrangements = 0;
  for (std::size_t i = 0; i < s.segment_rms.size(); ++i) {
    for (std::size_t j = i + 1; j < s.segment_rms.size(); ++j) {
      if (s.segment_rms[i] > s.segment_rms[j]) ++arrangements;
    }
  }
  const double m = STATIONARITY_SEGMENTS;
  // With 20 segments: expected 95, spread sqrt(237.5) = 15.411, bounds 95 ± 30.205, so 65 to 125
  // arrangements pass.
  const double expected = m * (m - 1) / 4;
  const double spread = std::sqrt(m * (2 * m + 5) * (m - 1) / 72);
  s.reverse_arrangements = arrangements;
  s.arrangements_low = expected - Z_95 * spread;
  s.arrangements_high = expected + Z_95 * spread;
  s.stationary = arrangements >= s.arrangements_low && arrangements <= s.arrangements_high;
}

}  // namespace kolmaren::record
