#include "record/welch.h"

#include <kissfft/kissfft.hh>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

namespace kolmaren::record {

// The real transform of one segment. An even length is transformed as half
// as many complex points and unpacked (kissfft's transform_real); an odd one
// as that many complex points with zero imaginary parts. Each object owns its
// twiddles, so channels on several threads share nothing.
struct WelchPsd::Transform {
  explicit Transform(std::size_t n)
      : even(n % 2 == 0), fft(even ? n / 2 : n, false), in(even ? 0 : n), out(even ? n / 2 : n) {}

  // |X_k|^2 for k = 0 .. n/2 of the real segment `x` of the constructed length.
  template <typename Visit>
  void powers(const double* x, std::size_t n, Visit&& visit) {
    if (even) {
      fft.transform_real(x, out.data());
      // transform_real packs X_0 and X_{n/2}, both real, into out[0].
      visit(std::size_t{0}, out[0].real() * out[0].real());
      for (std::size_t k = 1; k < n / 2; ++k) visit(k, std::norm(out[k]));
      visit(n / 2, out[0].imag() * out[0].imag());
    } else {
      for (std::size_t i = 0; i < n; ++i) in[i] = {x[i], 0.0};
      fft.transform(in.data(), out.data());
      for (std::size_t k = 0; k <= n / 2; ++k) visit(k, std::norm(out[k]));
    }
  }

  bool even;
  kissfft<double> fft;
  std::vector<std::complex<double>> in;
  std::vector<std::complex<double>> out;
};

std::size_t segment_length(double rate_hz, double df_hz) {
  return static_cast<std::size_t>(std::max(2.0, std::round(rate_hz / df_hz)));
}

long long welch_averages(long long samples, std::size_t nfft) {
  const auto n = static_cast<long long>(nfft);
  const long long hop = std::max<long long>(n / 2, 1);
  return samples < n ? 0 : (samples - n) / hop + 1;
}

double default_resolution(double rate_hz, long long samples) {
  constexpr double steps[] = {1.0, 2.0, 5.0};
  double df = 1.0;
  for (double decade = 1.0; decade <= 1e6; decade *= 10) {
    for (double step : steps) {
      df = step * decade;
      const std::size_t nfft = segment_length(rate_hz, df);
      if (welch_averages(samples, nfft) >= MIN_AVERAGES || nfft <= 16) return df;
    }
  }
  return df;
}

WelchPsd::WelchPsd(std::size_t nfft, double rate_hz, bool maximax)
    : nfft_(std::max<std::size_t>(nfft, 2)), rate_hz_(rate_hz), maximax_(maximax),
      window_(nfft_), buffer_(nfft_), windowed_(nfft_), transform_(std::make_unique<Transform>(nfft_)),
      sums_(nfft_ / 2 + 1, 0.0) {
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
}

WelchPsd::~WelchPsd() = default;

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
  for (std::size_t i = 0; i < nfft_; ++i) windowed_[i] = (buffer_[i] - mean) * window_[i];
  transform_->powers(windowed_.data(), nfft_, [this](std::size_t k, double power) {
    sums_[k] += power;
    if (maximax_) group_sums_[k] += power;
  });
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
