// The response of one single-degree-of-freedom system to a record, taken
// block by block: the filter, the reversals of its output, their rainflow
// count, the response and relative-displacement RMS and the largest peak.
// Memory does not depend on the record's length.
#pragma once

#include <cstddef>
#include <vector>

#include "record/rainflow.h"
#include "record/sdof.h"

namespace kolmaren::record {

struct ResponseValues {
  double fn_hz = 0;
  double response_rms = 0;           // G
  double peak = 0;                   // largest absolute response, G
  double relative_displacement = 0;  // RMS, G s^2 (times 386 in/s^2 per G for inches)
  std::vector<double> damage_sums;   // sum of (range / 2)^b over the rainflow cycles, per exponent
  double cycles = 0;
};

class ResponseTracker {
 public:
  friend class ResponseSet;

  ResponseTracker(double fn_hz, double zeta, double rate_hz, std::vector<double> exponents);

  // The next samples of the base acceleration (G).
  void process(const double* input, std::size_t count);
  // After the last sample: the last point closes the history.
  ResponseValues finish();

 private:
  void start(double y);
  void reversal(double before, double at, double after);
  // The reversal search and rainflow over outputs the filter made elsewhere
  // (every `stride`-th value from y), as process() does them.
  void scan(const double* y, std::size_t stride, std::size_t count);

  double fn_hz_;
  SdofCoefficients c_;
  double w1_ = 0, w2_ = 0;  // filter state
  double y1_ = 0, y2_ = 0;  // the last two outputs
  bool rising_ = true;
  long long samples_ = 0;
  double sum_y2_ = 0, sum_d2_ = 0, peak_ = 0;
  RainflowCounter rainflow_;
};

// Every tracker of a set fed with the same kind of block, spread over
// threads. Trackers of one channel are filtered LANES at a time: their
// recurrences are independent, so the compiler runs them side by side in
// vector registers; each lane takes the same operations in the same order
// as ResponseTracker::process, so the results agree bit for bit.
class ResponseSet {
 public:
  explicit ResponseSet(unsigned threads);
  // Adds a tracker reading channel `channel` of the blocks; returns its index.
  std::size_t add(std::size_t channel, ResponseTracker tracker);
  // One block: channels[c] holds `count` samples of channel c.
  void process(const std::vector<std::vector<double>>& channels, std::size_t count);
  std::vector<ResponseValues> finish();

 private:
  static constexpr std::size_t LANES = 4;
  struct Bank {
    std::size_t channel = 0;
    std::size_t first = 0, count = 0;  // trackers first .. first + count - 1
  };
  void process_bank(const Bank& bank, const double* input, std::size_t count,
                    std::vector<double>& outputs);

  unsigned threads_;
  std::vector<std::size_t> channel_;
  std::vector<ResponseTracker> trackers_;
};

}  // namespace kolmaren::record
