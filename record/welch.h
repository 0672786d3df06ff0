// The power spectral density of a channel by Welch's method: segments of
// nfft samples overlapping by half, each with its mean removed and a
// periodic Hann window, transformed by kissfft and averaged (one-sided, G^2/Hz,
// the same scaling as scipy.signal.welch). Fed block by block; memory is a
// few segments whatever the record's length. The maximax PSD is the largest
// level per frequency over groups of MAXIMAX_GROUP successive segments.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kolmaren::record {

inline constexpr int MIN_AVERAGES = 30;
inline constexpr int MAXIMAX_GROUP = 10;
inline constexpr std::size_t MAX_BREAKPOINTS = 5000;  // what kolmaren reads of a file

// A segment of fewer samples gives a spectrum of two or three levels, not
// a PSD.
inline constexpr double MIN_SEGMENT_SAMPLES = 8;
// Samples of Welch segments held at once over all of a record's channels:
// each channel holds its segment about five times (window, buffer, the
// transform's input and output, the sums), so 2^22 take some 160 MB. A
// resolution finer than this allows (a segment of over 4 million samples
// for one channel) is refused rather than allowed to take gigabytes.
inline constexpr double MAX_WELCH_SAMPLES = 1 << 22;

// The segment length for a resolution of df_hz at rate_hz (capped far
// beyond MAX_WELCH_SAMPLES, so that no resolution overflows it).
std::size_t segment_length(double rate_hz, double df_hz);
// Why a resolution of df_hz cannot be used at rate_hz for `channels`
// channels (a segment too short to be a PSD, or too long to hold); empty
// when it can.
std::string resolution_problem(double rate_hz, double df_hz, std::size_t channels);
// Segments of `nfft` that `samples` hold with 50 % overlap.
long long welch_averages(long long samples, std::size_t nfft);
// The finest of 1, 2, 5, 10, 20, 50 ... Hz that leaves at least MIN_AVERAGES
// segments (the coarsest tried when none does) and whose segments, one per
// channel, fit within MAX_WELCH_SAMPLES.
double default_resolution(double rate_hz, long long samples, std::size_t channels = 1);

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
