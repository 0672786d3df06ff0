// Records synthesised from a known PSD: the Welch PSD, the response RMS and
// the rainflow fatigue against the PSD's exact values; a record with bursts
// against the closed form of a Gaussian mixture. The records are a few
// seconds long (the sanitizer build runs them too); every tolerance is
// derived from the record's length.
#include <gtest/gtest.h>

#include <kissfft/kissfft.hh>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "record/fatigue_scale.h"
#include "record/response.h"
#include "record/spectral.h"
#include "record/survey.h"
#include "record/welch.h"
#include "spectrum/exact_response.h"

namespace kolmaren::record {
namespace {

constexpr double PI = std::numbers::pi;
constexpr double RATE = 4096;
constexpr std::size_t SAMPLES = 1 << 17;  // 32 s
constexpr double Q = 10, ZETA = 1 / (2 * Q);

struct Breakpoint { double f, level; };
// 20 to 1000 Hz: rising 6 dB/octave, flat, falling 6 dB/octave.
const std::vector<Breakpoint> PSD = {{20, 0.001}, {80, 0.016}, {300, 0.016}, {1000, 0.00144}};

double level_at(double f) {
  if (f < PSD.front().f || f > PSD.back().f) return 0;
  for (std::size_t i = 0; i + 1 < PSD.size(); ++i) {
    if (f <= PSD[i + 1].f) {
      const double slope = std::log(PSD[i + 1].level / PSD[i].level) / std::log(PSD[i + 1].f / PSD[i].f);
      return PSD[i].level * std::pow(f / PSD[i].f, slope);
    }
  }
  return 0;
}

double h2(double f, double fn) {
  const std::complex<double> s(0, f / fn);
  return std::norm((1.0 + 2 * ZETA * s) / (1.0 + 2 * ZETA * s + s * s));
}

// The exact response RMS: the integral of |H|^2 PSD, by a fine midpoint sum.
double exact_response(double fn) {
  double sum = 0;
  const double step = 0.01;
  for (double f = PSD.front().f + step / 2; f < PSD.back().f; f += step) {
    sum += h2(f, fn) * level_at(f) * step;
  }
  return std::sqrt(sum);
}

// One period of a signal with a line every 1/T Hz, amplitude from the PSD,
// random phase: Gaussian in the limit, and its response mean square over the
// period is the PSD's exactly, apart from the filter's start from rest.
std::vector<double> synthesise(unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> phase(0, 2 * PI);
  const std::size_t bins = SAMPLES / 2 + 1;
  std::vector<std::complex<double>> spectrum(SAMPLES);
  const double df = RATE / static_cast<double>(SAMPLES);
  for (std::size_t k = 0; k < bins; ++k) {
    const double f = static_cast<double>(k) * df;
    // Line amplitude sqrt(2 PSD df); the inverse transform below sums
    // X_k e^{...} + conj, so |X_k| = amplitude / 2.
    const double amplitude = std::sqrt(2 * level_at(f) * df);
    const double p = phase(random);
    spectrum[k] = std::polar(amplitude / 2, p);
    // The conjugate line makes the inverse transform real.
    if (k > 0 && k < SAMPLES - k) spectrum[SAMPLES - k] = std::conj(spectrum[k]);
  }
  std::vector<std::complex<double>> history(SAMPLES);
  kissfft<double>(SAMPLES, true).transform(spectrum.data(), history.data());
  std::vector<double> x(SAMPLES);
  for (std::size_t i = 0; i < SAMPLES; ++i) x[i] = history[i].real();
  return x;
}

TEST(GaussianRecord, WelchPsdWithinHalfADecibel) {
  std::vector<double> x = synthesise(7);
  const double df = default_resolution(RATE, static_cast<long long>(SAMPLES));
  WelchPsd welch(segment_length(RATE, df), RATE, false);
  welch.add(x.data(), x.size());
  ASSERT_GE(welch.averages(), MIN_AVERAGES);
  const Spectrum psd = welch.psd();
  // Third-octave bands inside the PSD's band (clear of its edges, where the
  // window's leakage spreads the step): the mean of m bins of K averages
  // scatters by 1 / sqrt(m K) (half that for the overlap's correlation,
  // taken as none), and the tolerance is four of those, at most 0.5 dB.
  for (double centre = 40; centre < 800; centre *= std::pow(2.0, 1.0 / 3)) {
    const double lo = centre * std::pow(2.0, -1.0 / 6), hi = centre * std::pow(2.0, 1.0 / 6);
    double measured = 0, expected = 0;
    int bins = 0;
    for (std::size_t k = 0; k < psd.freq_hz.size(); ++k) {
      if (psd.freq_hz[k] < lo || psd.freq_hz[k] >= hi) continue;
      measured += psd.level[k];
      expected += level_at(psd.freq_hz[k]);
      ++bins;
    }
    ASSERT_GT(bins, 0);
    const double scatter = 1 / std::sqrt(bins * static_cast<double>(welch.averages()));
    const double tolerance_db = std::min(0.5, 10 * std::log10(1 + 4 * scatter));
    EXPECT_NEAR(10 * std::log10(measured / expected), 0.0, tolerance_db) << "band " << centre;
  }
  // The PSD's area is the record's mean square.
  double area = 0, mean_square = 0;
  for (double level : psd.level) area += level * welch.resolution_hz();
  for (double v : x) mean_square += v * v / static_cast<double>(x.size());
  EXPECT_NEAR(area / mean_square, 1.0, 0.01);
}

struct Responses {
  std::vector<double> fn;
  std::vector<ResponseValues> values;
};

Responses respond(const std::vector<double>& x, double fn_lo, double fn_hi) {
  ResponseSet set(2);
  Responses r;
  for (double fn = 5; fn <= RATE / 10; fn *= std::pow(2.0, 1.0 / 24)) {
    if (fn < fn_lo || fn > fn_hi) continue;
    r.fn.push_back(fn);
    set.add(0, ResponseTracker(fn, ZETA, RATE, {4.0}));
  }
  set.process({x}, x.size());
  r.values = set.finish();
  return r;
}

TEST(GaussianRecord, ResponseRmsAndRainflowFatigue) {
  const std::vector<double> x = synthesise(11);
  const double seconds = static_cast<double>(SAMPLES) / RATE;
  const Responses r = respond(x, 60, RATE / 10);
  double db_sum = 0;
  for (std::size_t j = 0; j < r.fn.size(); ++j) {
    const double fn = r.fn[j];
    const double exact = exact_response(fn);
    // The filter starts at rest: about 3 time constants of the record's
    // mean square are short.
    const double start = 3 / (ZETA * 2 * PI * fn) / seconds;
    EXPECT_NEAR(r.values[j].response_rms / exact, 1.0, std::min(0.02, 0.002 + start)) << fn;
    // Rainflow at b = 4 against kolmaren's spectral value. A Rayleigh
    // amplitude's fourth power scatters by sqrt(5) of its mean; at Q 10
    // about three successive cycles move together, so fn T / 3 independent
    // ones; the narrow-band value itself is a little high for the
    // bandwidth of Q 10 (about -0.2 dB). Four standard deviations plus that.
    const double measured = r.values[j].damage_sums[0] * rainflow_scale(4.0);
    const double spectral = spectrum::fatigue_value(fn, seconds, 4.0, exact);
    const double db = 10 * std::log10(measured / spectral);
    const double sigma_db = 10 * std::log10(1 + std::sqrt(5 / (fn * seconds / 3)));
    EXPECT_NEAR(db, -0.2, 0.3 + 4 * sigma_db) << fn;
    db_sum += db;
  }
  // Over the band the scatter averages out: within 0.5 dB.
  EXPECT_NEAR(db_sum / static_cast<double>(r.fn.size()), 0.0, 0.5);
}

// Bursts: a Gaussian record whose level is 4 times higher for a share p of
// the time. For a mixture of Gaussians of variances 1 and s^2 the kurtosis
// is 3 (1 - p + p s^4) / (1 - p + p s^2)^2, and at b = 4 the damage over the
// spectral value of the same mean square is that kurtosis over 3 (the
// fourth moment of the amplitudes against its Gaussian value), as long as
// each burst lasts many cycles of the response.
TEST(BurstRecord, KurtosisAndNonGaussianEffect) {
  std::vector<double> x = synthesise(13);
  const double s = 4, p = 0.1;
  const double burst_s = 0.4, period_s = 4.0;  // p = burst / period
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / RATE;
    if (std::fmod(t, period_s) < burst_s) x[i] *= s;
  }
  const double mixture_kurtosis = 3 * (1 - p + p * std::pow(s, 4)) / std::pow(1 - p + p * s * s, 2);

  ChannelSurvey survey(static_cast<long long>(x.size()), RATE);
  std::vector<double> copy = x;
  survey.add(copy.data(), copy.size());
  survey.finish();
  // Bursts come 8 times in the record: the share of burst samples is exact,
  // the Gaussian parts scatter little. 10 % of the kurtosis.
  EXPECT_NEAR(survey.statistics().kurtosis / mixture_kurtosis, 1.0, 0.1);
  EXPECT_FALSE(survey.damage().flat);
  EXPECT_EQ(survey.damage().flat_stretch_count, 0);

  const double df = default_resolution(RATE, static_cast<long long>(x.size()));
  WelchPsd welch(segment_length(RATE, df), RATE, false);
  welch.add(x.data(), x.size());
  const double seconds = static_cast<double>(SAMPLES) / RATE;
  const Responses r = respond(x, 200, RATE / 10);
  std::size_t dropped = 0;
  const auto spectral = spectral_responses(breakpoints(welch.psd(), MAX_BREAKPOINTS, dropped), r.fn, ZETA);
  ASSERT_EQ(spectral.size(), r.fn.size());
  const double expected_db = 10 * std::log10(mixture_kurtosis / 3);
  for (std::size_t j = 0; j < r.fn.size(); ++j) {
    const double measured = r.values[j].damage_sums[0] * rainflow_scale(4.0);
    const double db = 10 * std::log10(measured / spectrum::fatigue_value(r.fn[j], seconds, 4.0, spectral[j]));
    // The damage is the bursts': fn p T cycles whose fourth powers scatter
    // by sqrt(5) of their mean, about three at a time together at Q 10;
    // three standard deviations, plus the narrow-band value's -0.2 dB.
    const double cycles = r.fn[j] * p * seconds;
    const double sigma_db = 10 * std::log10(1 + std::sqrt(5 / (cycles / 3)));
    EXPECT_NEAR(db, expected_db - 0.2, 3 * sigma_db) << r.fn[j];
    EXPECT_GT(db, 3.0) << r.fn[j];
  }
}

}  // namespace
}  // namespace kolmaren::record
