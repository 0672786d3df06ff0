#include "record/welch.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <numbers>

namespace kolmaren::record {

namespace {

// FFTW's planner is not thread-safe; plans are made and destroyed under this.
std::mutex& planner_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

std::size_t segment_length(double rate_hz, double df_hz) {
  // Far beyond any segment that is used, and well within size_t.
  constexpr double CEILING = 1e15;
  return static_cast<std::size_t>(std::clamp(std::round(rate_hz / df_hz), 2.0, CEILING));
}

std::string resolution_problem(double rate_hz, double df_hz, std::size_t channels) {
  const double samples = std::round(rate_hz / df_hz);
  char text[256];
  if (!(samples >= MIN_SEGMENT_SAMPLES)) {
    std::snprintf(text, sizeof text,
                  "a resolution of %g Hz at %g Hz makes segments of %.0f samples; at least %g are needed "
                  "(a resolution of at most %g Hz)",
                  df_hz, rate_hz, samples, MIN_SEGMENT_SAMPLES, rate_hz / MIN_SEGMENT_SAMPLES);
    return text;
  }
  const double held = samples * static_cast<double>(channels);
  if (!(held <= MAX_WELCH_SAMPLES)) {
    std::snprintf(text, sizeof text,
                  "a resolution of %g Hz at %g Hz makes segments of %.4g samples for %zu channel%s; "
                  "at most %.0f samples are held at once (a resolution of at least %.4g Hz)",
                  df_hz, rate_hz, samples, channels, channels == 1 ? "" : "s", MAX_WELCH_SAMPLES,
                  rate_hz * static_cast<double>(channels) / MAX_WELCH_SAMPLES);
    return text;
  }
  return {};
}

long long welch_averages(long long samples, std::size_t nfft) {
  const auto n = static_cast<long long>(nfft);
  const long long hop = std::max<long long>(n / 2, 1);
  return samples < n ? 0 : (samples - n) / hop + 1;
}

double default_resolution(double rate_hz, long long samples, std::size_t channels) {
  constexpr double steps[] = {1.0, 2.0, 5.0};
  double df = 1.0;
  for (double decade = 1.0; decade <= 1e6; decade *= 10) {
    for (double step : steps) {
      df = step * decade;
      const std::size_t nfft = segment_length(rate_hz, df);
      const bool held = static_cast<double>(nfft) * static_cast<double>(channels) <= MAX_WELCH_SAMPLES;
      if (held && (welch_averages(samples, nfft) >= MIN_AVERAGES || nfft <= 16)) return df;
    }
  }
  return df;
}

WelchPsd::WelchPsd(std::size_t nfft, double rate_hz, bool maximax)
    : nfft_(std::max<std::size_t>(nfft, 2)), rate_hz_(rate_hz), maximax_(maximax),
      window_(nfft_), buffer_(nfft_), sums_(nfft_ / 2 + 1, 0.0) {
  // Periodic Hann: w[i] = 0.5 - 0.5 cos(2 pi i / nfft).
  for (std::size_t i = 0; i < nfft_; ++i) {
    window_[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                      static_cast<double>(nfft_));
    window_power_ += window_[i] * window_[i];
  }
  if (maximax_) {
    group_sums_.assign(sums_.size(), 0.0);
    group_max_.assign(sums_.size(), 0.0);
  }
  std::lock_guard<std::mutex> hold(planner_lock());
  fft_in_ = fftw_alloc_real(nfft_);
  auto* out = fftw_alloc_complex(nfft_ / 2 + 1);
  fft_out_ = out;
  plan_ = fftw_plan_dft_r2c_1d(static_cast<int>(nfft_), fft_in_, out, FFTW_ESTIMATE);
}

WelchPsd::~WelchPsd() {
  std::lock_guard<std::mutex> hold(planner_lock());
  fftw_destroy_plan(static_cast<fftw_plan>(plan_));
  fftw_free(fft_in_);
  fftw_free(fft_out_);
}

double WelchPsd::resolution_hz() const { return rate_hz_ / static_cast<double>(nfft_); }

void WelchPsd::add(const double* samples, std::size_t count) {
  const std::size_t hop = nfft_ / 2;
  while (count > 0) {
    const std::size_t take = std::min(count, nfft_ - filled_);
    std::memcpy(buffer_.data() + filled_, samples, take * sizeof(double));
    filled_ += take;
    samples += take;
    count -= take;
    if (filled_ == nfft_) {
      segment();
      std::memmove(buffer_.data(), buffer_.data() + hop, (nfft_ - hop) * sizeof(double));
      filled_ = nfft_ - hop;
    }
  }
}

void WelchPsd::segment() {
  double mean = 0;
  for (double x : buffer_) mean += x;
  mean /= static_cast<double>(nfft_);
  for (std::size_t i = 0; i < nfft_; ++i) fft_in_[i] = (buffer_[i] - mean) * window_[i];
  fftw_execute(static_cast<fftw_plan>(plan_));
  const auto* out = static_cast<const fftw_complex*>(fft_out_);
  for (std::size_t k = 0; k < sums_.size(); ++k) {
    const double power = out[k][0] * out[k][0] + out[k][1] * out[k][1];
    sums_[k] += power;
    if (maximax_) group_sums_[k] += power;
  }
  ++segments_;
  if (maximax_ && ++in_group_ == MAXIMAX_GROUP) {
    for (std::size_t k = 0; k < sums_.size(); ++k) {
      group_max_[k] = std::max(group_max_[k], group_sums_[k] / MAXIMAX_GROUP);
      group_sums_[k] = 0;
    }
    in_group_ = 0;
    ++groups_;
  }
}

// One-sided density: 2 |X|^2 / (rate sum w^2), the Nyquist bin of an even
// nfft not doubled.
Spectrum WelchPsd::scaled(const std::vector<double>& sums, double count) const {
  Spectrum s;
  if (!(count > 0)) return s;
  const double scale = 1.0 / (rate_hz_ * window_power_ * count);
  for (std::size_t k = 1; k < sums.size(); ++k) {
    const bool nyquist = nfft_ % 2 == 0 && k == nfft_ / 2;
    s.freq_hz.push_back(static_cast<double>(k) * resolution_hz());
    s.level.push_back((nyquist ? 1.0 : 2.0) * sums[k] * scale);
  }
  return s;
}

Spectrum WelchPsd::psd() const { return scaled(sums_, static_cast<double>(segments_)); }

Spectrum WelchPsd::maximax() const {
  if (!maximax_ || groups_ == 0) return {};
  return scaled(group_max_, 1.0);
}

std::vector<std::pair<double, double>> breakpoints(const Spectrum& spectrum, std::size_t max_pairs,
                                                   std::size_t& dropped) {
  std::vector<std::pair<double, double>> pairs;
  dropped = 0;
  const std::size_t n = spectrum.freq_hz.size();
  if (n == 0 || max_pairs == 0) return pairs;
  const std::size_t merge = (n + max_pairs - 1) / max_pairs;
  for (std::size_t first = 0; first < n; first += merge) {
    const std::size_t last = std::min(n, first + merge);
    double f = 0, level = 0;
    for (std::size_t k = first; k < last; ++k) {
      f += spectrum.freq_hz[k];
      level += spectrum.level[k];
    }
    const double count = static_cast<double>(last - first);
    if (level > 0 && std::isfinite(level)) {
      pairs.emplace_back(f / count, level / count);
    } else {
      ++dropped;
    }
  }
  return pairs;
}

}  // namespace kolmaren::record
