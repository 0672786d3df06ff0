#include "record/response.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

namespace kolmaren::record {

ResponseTracker::ResponseTracker(double fn_hz, double zeta, double rate_hz,
                                 std::vector<double> exponents)
    : fn_hz_(fn_hz), c_(sdof_coefficients(fn_hz, zeta, rate_hz)),
      rainflow_(std::move(exponents)) {}

// A reversal between samples: the vertex of the parabola through the three
// samples around it, so that ranges and the peak are not cut short by where
// the samples happen to fall (up to 5 % at ten samples per cycle).
void ResponseTracker::reversal(double before, double at, double after) {
  const double curvature = before - 2 * at + after;
  double value = at;
  if (curvature != 0) {
    const double slope = after - before;
    const double vertex = at - slope * slope / (8 * curvature);
    if (std::isfinite(vertex)) value = vertex;
  }
  peak_ = std::max(peak_, std::fabs(value));
  rainflow_.add_reversal(value);
}

void ResponseTracker::start(double y) {
  peak_ = std::fabs(y);
  rainflow_.add_reversal(y);
}

void ResponseTracker::process(const double* input, std::size_t count) {
  const SdofCoefficients c = c_;
  double w1 = w1_, w2 = w2_, y1 = y1_, y2 = y2_;
  bool rising = rising_;
  double sum_y2 = 0, sum_d2 = 0;
  std::size_t i = 0;
  // The first two outputs: the starting point and the first direction.
  for (; i < count && samples_ < 2; ++i, ++samples_) {
    const double w = input[i] - c.a1 * w1 - c.a2 * w2;
    const double y = c.b0 * w + c.b1 * w1 + c.b2 * w2;
    const double d = c.c0 * w + c.c1 * w1 + c.c2 * w2;
    w2 = w1;
    w1 = w;
    sum_y2 += y * y;
    sum_d2 += d * d;
    if (samples_ == 0) {
      start(y);
      y2 = y;
    } else {
      rising = y >= y1;
      y2 = y1;
    }
    y1 = y;
  }
  samples_ += static_cast<long long>(count - i);
  for (; i < count; ++i) {
    const double w = input[i] - c.a1 * w1 - c.a2 * w2;
    const double y = c.b0 * w + c.b1 * w1 + c.b2 * w2;
    const double d = c.c0 * w + c.c1 * w1 + c.c2 * w2;
    w2 = w1;
    w1 = w;
    sum_y2 += y * y;
    sum_d2 += d * d;
    if (rising ? y < y1 : y > y1) {
      reversal(y2, y1, y);
      rising = !rising;
    }
    y2 = y1;
    y1 = y;
  }
  w1_ = w1;
  w2_ = w2;
  y1_ = y1;
  y2_ = y2;
  rising_ = rising;
  sum_y2_ += sum_y2;
  sum_d2_ += sum_d2;
}

ResponseValues ResponseTracker::finish() {
  ResponseValues v;
  v.fn_hz = fn_hz_;
  if (samples_ > 1) {
    peak_ = std::max(peak_, std::fabs(y1_));
    rainflow_.add_reversal(y1_);
  }
  rainflow_.finish();
  const double n = static_cast<double>(samples_);
  if (samples_ > 0) {
    v.response_rms = std::sqrt(sum_y2_ / n);
    v.relative_displacement = std::sqrt(sum_d2_ / n);
  }
  v.peak = peak_;
  v.damage_sums = rainflow_.damage_sums();
  v.cycles = rainflow_.cycles();
  return v;
}

ResponseSet::ResponseSet(unsigned threads) : threads_(std::max(1u, threads)) {}

std::size_t ResponseSet::add(std::size_t channel, ResponseTracker tracker) {
  channel_.push_back(channel);
  trackers_.push_back(std::move(tracker));
  return trackers_.size() - 1;
}

// Trackers are dealt to the threads in turn; the natural frequencies rise
// along the list, so each thread gets a like share of the reversals.
void ResponseSet::process(const std::vector<std::vector<double>>& channels,
                          std::size_t count) {
  const unsigned threads =
      static_cast<unsigned>(std::min<std::size_t>(threads_, trackers_.size()));
  auto work = [&](unsigned first) {
    for (std::size_t t = first; t < trackers_.size(); t += threads) {
      trackers_[t].process(channels[channel_[t]].data(), count);
    }
  };
  std::vector<std::thread> helpers;
  for (unsigned k = 1; k < threads; ++k) helpers.emplace_back(work, k);
  if (threads > 0) work(0);
  for (std::thread& h : helpers) h.join();
}

std::vector<ResponseValues> ResponseSet::finish() {
  std::vector<ResponseValues> values;
  values.reserve(trackers_.size());
  for (ResponseTracker& t : trackers_) values.push_back(t.finish());
  return values;
}

}  // namespace kolmaren::record
