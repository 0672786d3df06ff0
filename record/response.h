// The response of one single-degree-of-freedom system to a record, taken
// block by block: the filter, the reversals of its output, their rainflow
// count, the response and relative-displacement RMS and the largest peak.
// Memory does not depend on the record's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "spectrum/rainflow.h"
#include "record/sdof.h"

namespace kolmaren::record {

struct ResponseValues {
  double fn_hz = 0;
  double response_rms = 0;           // G
  double peak = 0;                   // largest absolute response, G
  double relative_displacement = 0;  // RMS, G s^2 (times 386 in/s^2 per G for inches)
  std::vector<double> damage_sums;   // sum of (range / 2)^b over the rainflow cycles, per exponent
  double cycles = 0;
  // Per segment of the record (end_segment cuts them; empty when never
  // cut): the damage sums of the cycles closed in it, per exponent, and its
  // largest absolute response. A cycle counts in the segment where it
  // closes, the residue in the last: the segments' sums add up to the whole
  // record's.
  std::vector<std::vector<double>> segment_damage_sums;
  std::vector<double> segment_peak;
};

class ResponseTracker {
 public:
  ResponseTracker(double fn_hz, double zeta, double rate_hz, std::vector<double> exponents);

  // The next samples of the base acceleration (G).
  void process(const double* input, std::size_t count);
  // Ends a segment of the record here: its damage and peak are kept apart.
  void end_segment();
  // After the last sample: the last point closes the history.
  ResponseValues finish();

 private:
  friend class TrackerBank;

  void start(double y);

  double fn_hz_;
  SdofCoefficients c_;
  double w_[ACCELERATION_TAPS - 1] = {};  // filter state: w[k-1], w[k-2], ...
  double last_ = 0, before_last_ = 0;     // the last two outputs
  std::uint64_t rising_ = 0;              // 1 while the output rises
  long long samples_ = 0;
  double sum_y2_ = 0, sum_d2_ = 0, peak_ = 0;
  spectrum::RainflowCounter rainflow_;
  double segment_peak_ = 0;
  std::vector<std::vector<double>> damage_at_cuts_;  // the damage sums so far at each segment's end
  std::vector<double> segment_peaks_;
};

// Every tracker of a set fed with the same kind of block, spread over
// threads. Trackers of one channel are filtered LANES at a time: their
// recurrences are independent, so they run side by side in vector
// registers; a tracker alone runs through the same code as a bank of one,
// and the results agree bit for bit however the trackers are grouped.
class ResponseSet {
 public:
  explicit ResponseSet(unsigned threads);
  // Adds a tracker reading channel `channel` of the blocks; returns its index.
  std::size_t add(std::size_t channel, ResponseTracker tracker);
  // One block: channels[c] holds `count` samples of channel c.
  void process(const std::vector<std::vector<double>>& channels, std::size_t count) {
    process(channels, 0, count);
  }
  // Samples first .. first + count - 1 of the block.
  void process(const std::vector<std::vector<double>>& channels, std::size_t first, std::size_t count);
  // Every tracker's segment ends here.
  void end_segment();
  std::vector<ResponseValues> finish();

  static constexpr std::size_t LANES = 8;

 private:
  unsigned threads_;
  std::vector<std::size_t> channel_;
  std::vector<ResponseTracker> trackers_;
};

// The vector widths the filter runs at on this processor, widest first (2
// always, 4 with AVX2, 8 with AVX-512); the widest is used. Choosing
// another (false where it is not available) is for tests, which hold every
// width to the same results bit for bit.
std::vector<std::size_t> filter_widths();
bool use_filter_width(std::size_t width);

}  // namespace kolmaren::record
