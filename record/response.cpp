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

void ResponseTracker::scan(const double* y, std::size_t stride, std::size_t count) {
  double y1 = y1_, y2 = y2_;
  bool rising = rising_;
  std::size_t i = 0;
  for (; i < count && samples_ < 2; ++i, ++samples_) {
    const double v = y[i * stride];
    if (samples_ == 0) {
      start(v);
      y2 = v;
    } else {
      rising = v >= y1;
      y2 = y1;
    }
    y1 = v;
  }
  samples_ += static_cast<long long>(count - i);
  for (; i < count; ++i) {
    const double v = y[i * stride];
    if (rising ? v < y1 : v > y1) {
      reversal(y2, y1, v);
      rising = !rising;
    }
    y2 = y1;
    y1 = v;
  }
  y1_ = y1;
  y2_ = y2;
  rising_ = rising;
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

namespace {

// Samples filtered at a time before their reversals are searched: the
// outputs of all lanes stay in the first-level cache.
constexpr std::size_t SUB_BLOCK = 512;

}  // namespace

// The filter of up to LANES trackers over one block: the lanes' state in
// arrays the loop over lanes runs through as vectors, the outputs of a
// sub-block interleaved (lane fastest), then each tracker's reversals.
void ResponseSet::process_bank(const Bank& bank, const double* input, std::size_t count,
                               std::vector<double>& outputs) {
  constexpr std::size_t L = LANES;
  alignas(16) double a1[L], a2[L], b0[L], b1[L], b2[L], c0[L], c1[L], c2[L];
  alignas(16) double w1[L], w2[L], sy[L], sd[L];
  for (std::size_t k = 0; k < L; ++k) {
    // A lane without a tracker runs a filter that passes nothing on.
    const SdofCoefficients c = k < bank.count ? trackers_[bank.first + k].c_ : SdofCoefficients{};
    a1[k] = c.a1, a2[k] = c.a2, b0[k] = c.b0, b1[k] = c.b1, b2[k] = c.b2;
    c0[k] = c.c0, c1[k] = c.c1, c2[k] = c.c2;
    w1[k] = k < bank.count ? trackers_[bank.first + k].w1_ : 0.0;
    w2[k] = k < bank.count ? trackers_[bank.first + k].w2_ : 0.0;
    sy[k] = 0;
    sd[k] = 0;
  }
  outputs.resize(SUB_BLOCK * L);
  double* y = outputs.data();
  for (std::size_t done = 0; done < count; done += SUB_BLOCK) {
    const std::size_t n = std::min(SUB_BLOCK, count - done);
    for (std::size_t i = 0; i < n; ++i) {
      const double u = input[done + i];
#pragma omp simd
      for (std::size_t k = 0; k < L; ++k) {
        const double w = u - a1[k] * w1[k] - a2[k] * w2[k];
        const double out = b0[k] * w + b1[k] * w1[k] + b2[k] * w2[k];
        const double d = c0[k] * w + c1[k] * w1[k] + c2[k] * w2[k];
        w2[k] = w1[k];
        w1[k] = w;
        sy[k] += out * out;
        sd[k] += d * d;
        y[i * L + k] = out;
      }
    }
    for (std::size_t k = 0; k < bank.count; ++k) trackers_[bank.first + k].scan(y + k, L, n);
  }
  for (std::size_t k = 0; k < bank.count; ++k) {
    ResponseTracker& t = trackers_[bank.first + k];
    t.w1_ = w1[k];
    t.w2_ = w2[k];
    t.sum_y2_ += sy[k];
    t.sum_d2_ += sd[k];
  }
}

// Banks of trackers of one channel, dealt to the threads in turn; the
// natural frequencies rise along the list, so each thread gets a like share
// of the reversals.
void ResponseSet::process(const std::vector<std::vector<double>>& channels,
                          std::size_t count) {
  std::vector<Bank> banks;
  for (std::size_t t = 0; t < trackers_.size();) {
    Bank bank{channel_[t], t, 0};
    while (t < trackers_.size() && bank.count < LANES && channel_[t] == bank.channel) {
      ++bank.count;
      ++t;
    }
    banks.push_back(bank);
  }
  const unsigned threads = static_cast<unsigned>(std::min<std::size_t>(threads_, banks.size()));
  auto work = [&](unsigned first) {
    std::vector<double> outputs;
    for (std::size_t b = first; b < banks.size(); b += threads) {
      process_bank(banks[b], channels[banks[b].channel].data(), count, outputs);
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
