#include "record/welch.h"

#include <kissfft/kissfft.hh>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <optional>

#include "spectrum/analysis.h"

namespace kolmaren::record {

namespace {

using Complex = std::complex<double>;

// kissfft splits a length into factors 4, 2, 3, 5, 7, ...; a prime factor p
// costs p operations per point and stage, so a length with a large one (a
// rate of 10 007 Hz at 1 Hz) would take seconds per segment. A length whose
// largest prime factor exceeds this goes through Bluestein's chirp instead:
// three transforms of a power of two, a few times one of the length itself.
constexpr std::size_t LARGEST_DIRECT_FACTOR = 31;

std::size_t largest_prime_factor(std::size_t n) {
  std::size_t largest = 1;
  for (std::size_t p = 2; p * p <= n; ++p) {
    while (n % p == 0) {
      largest = p;
      n /= p;
    }
  }
  return n > 1 ? n : largest;
}

std::size_t power_of_two_from(std::size_t n) {
  std::size_t m = 1;
  while (m < n) m *= 2;
  return m;
}

// X_k = sum_j x_j e^{-2 pi i j k / n} for n complex points.
class ComplexDft {
 public:
  explicit ComplexDft(std::size_t n) : n_(n) {
    if (largest_prime_factor(n) <= LARGEST_DIRECT_FACTOR) {
      forward_.emplace(n, false);
    } else {
      prepare_chirp();
    }
  }

  void transform(const Complex* x, Complex* out) {
    if (chirp_.empty()) {
      forward_->transform(x, out);
    } else {
      transform_by_chirp(x, out);
    }
  }

 private:
  // With j k = (j^2 + k^2 - (k - j)^2) / 2, X_k = c_k sum_j (x_j c_j) conj(c_{k-j})
  // where c_m = e^{-i pi m^2 / n}: a convolution, taken by transforms of a
  // power of two at least 2n - 1 long so that it does not wrap.
  void prepare_chirp() {
    const std::size_t m = power_of_two_from(2 * n_ - 1);
    forward_.emplace(m, false);
    inverse_.emplace(m, true);
    chirp_.resize(n_);
    for (std::size_t j = 0; j < n_; ++j) {
      // j^2 mod 2n keeps the angle exact for long segments.
      const auto turn = static_cast<double>((static_cast<unsigned long long>(j) * j) % (2 * n_));
      chirp_[j] = std::polar(1.0, -PI * turn / static_cast<double>(n_));
    }
    std::vector<Complex> kernel(m, Complex{});
    for (std::size_t j = 0; j < n_; ++j) {
      kernel[j] = std::conj(chirp_[j]);
      if (j > 0) kernel[m - j] = std::conj(chirp_[j]);
    }
    kernel_spectrum_.resize(m);
    forward_->transform(kernel.data(), kernel_spectrum_.data());
    work_.resize(m);
    spectrum_.resize(m);
  }

  void transform_by_chirp(const Complex* x, Complex* out) {
    const std::size_t m = work_.size();
    std::fill(work_.begin(), work_.end(), Complex{});
    for (std::size_t j = 0; j < n_; ++j) work_[j] = x[j] * chirp_[j];
    forward_->transform(work_.data(), spectrum_.data());
    for (std::size_t i = 0; i < m; ++i) spectrum_[i] *= kernel_spectrum_[i];
    inverse_->transform(spectrum_.data(), work_.data());  // unnormalised: m times the convolution
    const double scale = 1.0 / static_cast<double>(m);
    for (std::size_t k = 0; k < n_; ++k) out[k] = chirp_[k] * work_[k] * scale;
  }

  std::size_t n_;
  std::optional<kissfft<double>> forward_, inverse_;
  std::vector<Complex> chirp_, kernel_spectrum_, work_, spectrum_;
};

}  // namespace

// The real transform of one segment. An even length whose half kissfft
// takes directly is transformed as half as many complex points and unpacked
// (kissfft's transform_real); any other as that many complex points with zero
// imaginary parts. Each object owns its tables, so channels on several
// threads share nothing.
struct WelchPsd::Transform {
  explicit Transform(std::size_t n)
      : halved(n % 2 == 0 && largest_prime_factor(n / 2) <= LARGEST_DIRECT_FACTOR),
        in(halved ? 0 : n), out(halved ? n / 2 : n) {
    if (halved) {
      real_.emplace(n / 2, false);
    } else {
      complex_.emplace(n);
    }
  }

  // |X_k|^2 for k = 0 .. n/2 of the real segment `x` of the constructed length.
  template <typename Visit>
  void powers(const double* x, std::size_t n, Visit&& visit) {
    if (halved) {
      real_->transform_real(x, out.data());
      // transform_real packs X_0 and X_{n/2}, both real, into out[0].
      visit(std::size_t{0}, out[0].real() * out[0].real());
      for (std::size_t k = 1; k < n / 2; ++k) visit(k, std::norm(out[k]));
      visit(n / 2, out[0].imag() * out[0].imag());
    } else {
      for (std::size_t i = 0; i < n; ++i) in[i] = {x[i], 0.0};
      complex_->transform(in.data(), out.data());
      for (std::size_t k = 0; k <= n / 2; ++k) visit(k, std::norm(out[k]));
    }
  }

  bool halved;
  std::optional<kissfft<double>> real_;
  std::optional<ComplexDft> complex_;
  std::vector<Complex> in, out;
};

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
      window_(nfft_), buffer_(nfft_), windowed_(nfft_), transform_(std::make_unique<Transform>(nfft_)),
      sums_(nfft_ / 2 + 1, 0.0) {
  // Periodic Hann: w[i] = 0.5 - 0.5 cos(2 pi i / nfft).
  for (std::size_t i = 0; i < nfft_; ++i) {
    window_[i] = 0.5 - 0.5 * std::cos(TWO_PI * static_cast<double>(i) /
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
