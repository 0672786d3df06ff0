// The first look at one channel, sample by sample: what is damaged in it
// (samples that are not finite numbers, clipped stretches, a flat line) and
// its statistics (moments, crest factor, the RMS of successive segments and
// whether it is steady over the record).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kolmaren::record {

// A stretch of samples held at one value: at the channel's largest or
// smallest (clipped), or anywhere for long (flat-lined).
struct Stretch { long long first; long long length; double value; };

inline constexpr long long CLIP_MIN_RUN = 5;  // equal samples in a row at an extreme
// An accelerometer's signal with anything above a few hertz in it does not
// hold one value to the last digit for a tenth of a second, even coarsely
// quantised; a dead or disconnected sensor does.
inline constexpr double FLAT_MIN_SECONDS = 0.1;
inline constexpr int STATIONARITY_SEGMENTS = 20;

struct ChannelStatistics {
  long long samples = 0;      // all, finite or not
  long long finite = 0;
  double mean = 0, rms = 0, std_dev = 0, skewness = 0, kurtosis = 0;
  double max = 0, min = 0;
  double crest_factor = 0;    // largest |x - mean| / std_dev
  std::vector<double> segment_rms;  // about the mean, STATIONARITY_SEGMENTS of them
  int reverse_arrangements = -1;    // of the segment RMS values; -1 when not judged
  double arrangements_low = 0, arrangements_high = 0;  // 95 % acceptance bounds
  bool stationary = true;
};

struct ChannelDamage {
  long long non_finite = 0;
  long long first_non_finite = -1;  // sample index
  std::vector<Stretch> clipped;     // the first few at the final extremes
  long long clipped_stretches = 0, clipped_samples = 0;
  std::vector<Stretch> flat_stretches;  // the first few held for FLAT_MIN_SECONDS, not at an extreme
  long long flat_stretch_count = 0, flat_stretch_samples = 0;
  bool flat = false;                // no variation at all (or no finite sample)
};

class ChannelSurvey {
 public:
  // `expected_samples` places the segment boundaries; `rate_hz` sets how
  // many equal samples in a row make a flat-lined stretch.
  ChannelSurvey(long long expected_samples, double rate_hz);
  // Surveys `count` samples and replaces each non-finite one by the last
  // finite value before it (0 before the first), as the analysis uses them.
  void add(double* samples, std::size_t count);
  void finish();

  const ChannelStatistics& statistics() const { return stats_; }
  const ChannelDamage& damage() const { return damage_; }

 private:
  void moment(double x);
  void run_ended();

  long long expected_;
  ChannelStatistics stats_;
  ChannelDamage damage_;
  double held_ = 0;
  // Welford's running moments of the finite samples.
  double mean_ = 0, m2_ = 0, m3_ = 0, m4_ = 0, sum_sq_ = 0;
  std::vector<double> seg_sum_, seg_sum_sq_;
  std::vector<long long> seg_count_;
  long long segment_ = 0, segment_end_ = 0;  // the segment the next sample falls in, and its end
  // The run of equal samples going on, and the ones at the running extremes.
  double run_value_ = 0;
  long long run_first_ = -1, run_length_ = 0;
  std::vector<Stretch> at_max_, at_min_;
  long long at_max_count_ = 0, at_min_count_ = 0, at_max_samples_ = 0, at_min_samples_ = 0;
  // Long runs anywhere, and those of them at the running extremes, which
  // are clipped stretches rather than flat ones.
  long long flat_min_run_;
  std::vector<Stretch> long_runs_;
  long long long_count_ = 0, long_samples_ = 0;
  long long long_at_max_count_ = 0, long_at_max_samples_ = 0, long_at_min_count_ = 0, long_at_min_samples_ = 0;
};

}  // namespace kolmaren::record
