// The power spectral density of a channel by Welch's method: segments of
// nfft samples overlapping by half, each with its mean removed and a
// periodic Hann window, transformed by kissfft and averaged (one-sided, G^2/Hz,
// the same scaling as scipy.signal.welch). Fed block by block; memory is a
// few segments whatever the record's length. The maximax PSD is the largest
// level per frequency over groups of MAXIMAX_GROUP successive segments.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace kolmaren::record {

inline constexpr int MIN_AVERAGES = 30;
inline constexpr int MAXIMAX_GROUP = 10;
inline constexpr std::size_t MAX_BREAKPOINTS = 5000;  // what kolmaren reads of a file

// The segment length for a resolution of df_hz at rate_hz.
std::size_t segment_length(double rate_hz, double df_hz);
// Segments of `nfft` that `samples` hold with 50 % overlap.
long long welch_averages(long long samples, std::size_t nfft);
// The finest of 1, 2, 5, 10, 20, 50 ... Hz that leaves at least MIN_AVERAGES
// segments (the coarsest tried when none does).
double default_resolution(double rate_hz, long long samples);

struct Spectrum {
  std::vector<double> freq_hz;  // bins 1 .. nfft/2 (no DC)
  std::vector<double> level;    // G^2/Hz
};

class WelchPsd {
 public:
  WelchPsd(std::size_t nfft, double rate_hz, bool maximax);
  ~WelchPsd();
  WelchPsd(const WelchPsd&) = delete;
  WelchPsd& operator=(const WelchPsd&) = delete;

  void add(const double* samples, std::size_t count);
  long long averages() const { return segments_; }
  double resolution_hz() const;
  Spectrum psd() const;
  Spectrum maximax() const;  // empty unless asked for and one group was complete

 private:
  void segment();
  Spectrum scaled(const std::vector<double>& sums, double count) const;

  std::size_t nfft_;
  double rate_hz_;
  bool maximax_;
  std::vector<double> window_;
  double window_power_ = 0;  // sum of w^2
  std::vector<double> buffer_;
  std::vector<double> windowed_;  // the segment as transformed
  std::size_t filled_ = 0;
  struct Transform;
  std::unique_ptr<Transform> transform_;
  std::vector<double> sums_, group_sums_, group_max_;
  long long segments_ = 0;
  int in_group_ = 0;
  int groups_ = 0;
};

// At most `max_pairs` breakpoints: neighbouring bins merged (mean frequency,
// mean level) when there are more; levels that are not positive dropped
// (kolmaren's log-log PSD cannot take them), their count in `dropped`.
std::vector<std::pair<double, double>> breakpoints(const Spectrum& spectrum, std::size_t max_pairs,
                                                   std::size_t& dropped);

}  // namespace kolmaren::record
