/*
 * Builds a channel's confidence rows. channel_confidence walks each measured response and, for
 * each exponent, scales the whole-record and per-segment rainflow sums by rainflow_scale before
 * passing them to fatigue_interval; it passes the segments' largest peaks to peak_interval. Both
 * interval functions rest on mean_and_spread. Where a segment holds too few oscillator cycles, or
 * an interval cannot be formed, the row keeps the whole-record value with NaN bounds. segment_cuts
 * gives the frames that separate the segments.
 */
#include "record/confidence.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "record/fatigue_scale.h"
#include "spectrum/decibels.h"

namespace kolmaren::record {

namespace {

// Marks a bound that has no interval; 0 cannot serve, since it is a valid lower peak bound.
constexpr double NO_VALUE = std::numeric_limits<double>::quiet_NaN();

struct MeanAndSpread {
  double mean = 0, sd = 0;
};

// The mean and the sample standard deviation (n - 1).
MeanAndSpread mean_and_spread(const std::vector<double>& values) {
  // An empty vector gives a NaN mean, and one value gives a NaN spread (0 / 0); the callers pass
  // exactly CONFIDENCE_SEGMENTS (8) values, so n - 1 is 7.
  const double n = static_cast<double>(values.size());
  double sum = 0;
  for (double x : values) sum += x;
  const double mean = sum / n;
  double squares = 0;
  for (double x : values) squares += (x - mean) * (x - mean);
  return {mean, std::sqrt(squares / (n - 1))};
}

}  // namespace

std::vector<long long> segment_cuts(long long frames) {
  const long long n = static_cast<long long>(CONFIDENCE_SEGMENTS);
  std::vector<long long> cuts;
  // Below 16 frames no cuts are made; from 16 on, each segment holds at least floor(frames / 8) ≥
  // 2 frames.
  if (frames < 2 * n) return cuts;
  // Integer division places the cuts: 100 frames give 12, 25, 37, 50, 62, 75, 87.
  for (long long k = 1; k < n; ++k) cuts.push_back(frames * k / n);
  return cuts;
}

std::optional<results::FatigueInterval> fatigue_interval(const std::vector<double>& segments, double whole, double b) {
  // Written as !(whole > 0) so that a NaN total is refused as well as zero or negative.
  if (segments.size() != CONFIDENCE_SEGMENTS || !(whole > 0)) return std::nullopt;
  const MeanAndSpread m = mean_and_spread(segments);
  if (!(m.mean > 0)) return std::nullopt;
  // Example: segment mean 1, sample SD 0.2, n = 8 give r = 0.2 / 2.828 = 0.0707, spread 0.134, and
  // bounds whole × 0.875 to whole × 1.143.
  const double r = m.sd / (m.mean * std::sqrt(static_cast<double>(segments.size())));
  const double spread = STUDENT_T_95_7 * r;  // in the natural log
  return results::FatigueInterval{whole, whole * std::exp(-spread), whole * std::exp(spread),
                                  spectrum::fatigue_db_scale(b) * std::numbers::log10e * spread};
}

std::optional<PeakInterval> peak_interval(const std::vector<double>& segment_peaks, double whole_peak) {
  if (segment_peaks.size() != CONFIDENCE_SEGMENTS || !(whole_peak > 0)) return std::nullopt;
  // Moment estimate of the Gumbel scale: SD 0.1 g gives beta = 0.078, so the bounds are X − 0.232
  // to X + 0.086, since GUMBEL_Q05 is negative.
  const double beta = mean_and_spread(segment_peaks).sd * std::sqrt(6.0) / std::numbers::pi;
  return PeakInterval{std::max(0.0, whole_peak - beta * GUMBEL_Q95), whole_peak - beta * GUMBEL_Q05};
}

results::RecordConfidence channel_confidence(const std::vector<ResponseValues>& responses,
                                             const std::vector<double>& exponents, double seconds) {
  results::RecordConfidence c;
  c.level = CONFIDENCE_LEVEL;
  c.segments = static_cast<int>(CONFIDENCE_SEGMENTS);
  c.segment_s = seconds / static_cast<double>(CONFIDENCE_SEGMENTS);
  c.exponents = exponents;
  c.method = CONFIDENCE_METHOD;
  for (const ResponseValues& v : responses) {
    // Example: 60 s at fn = 10 Hz gives 7.5 s segments holding 75 cycles, enough; at 3 Hz they
    // hold 22.5, so the row gets no intervals.
    const bool enough = v.fn_hz * c.segment_s >= MIN_SEGMENT_CYCLES;
    results::RecordConfidenceRow row{v.fn_hz, v.peak, NO_VALUE, NO_VALUE, {}};
    const std::optional<PeakInterval> peak = enough ? peak_interval(v.segment_peak, v.peak) : std::nullopt;
    if (peak) {
      row.peak_low_g = peak->low;
      row.peak_high_g = peak->high;
    }
    for (std::size_t k = 0; k < exponents.size(); ++k) {
      const double b = exponents[k];
      const double scale = rainflow_scale(b);
      std::vector<double> segments;
      // Each segment's sums are indexed by exponent in the same order as exponents, so sums[k]
      // belongs to b.
      for (const std::vector<double>& sums : v.segment_damage_sums) segments.push_back(sums[k] * scale);
      const double whole = v.damage_sums[k] * scale;
      const std::optional<results::FatigueInterval> f = enough ? fatigue_interval(segments, whole, b) : std::nullopt;
      // Without an interval the whole-record value is still reported, with NaN bounds and dB.
      row.fatigue.push_back(f.value_or(results::FatigueInterval{whole, NO_VALUE, NO_VALUE, NO_VALUE}));
    }
    c.rows.push_back(std::move(row));
  }
  return c;
}

}  // namespace kolmaren::record
