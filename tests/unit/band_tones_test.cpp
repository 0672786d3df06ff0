// Tones over a band against independent figures: a dwell's band tone's
// fatigue value against a midpoint sum over the band of f T cycles of the
// steady response from the complex transfer function, its mean square
// likewise, its largest response against the transmissibility's peak by
// hand; sine-on-random's against the band average of the fixed tone's rows
// by the same midpoint sum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

#include "spectrum/band_tones.h"
#include "tests/support/fatigue_reference.h"

namespace {

using namespace kolmaren::spectrum;

// Absolute acceleration over base acceleration of the SDOF system.
double gain(double f, double fn, double zeta) {
  const double rho = f / fn;
  const std::complex<double> i(0.0, 1.0);
  return std::abs((1.0 + 2.0 * i * zeta * rho) / (1.0 - rho * rho + 2.0 * i * zeta * rho));
}

// Midpoints across the band: fine enough that the rule's error, h^2 / 24
// of the integrand's curvature, is below 1e-9 of the value at Q 10.
constexpr int MIDPOINTS = 200000;

struct Case {
  double from, to, amplitude, fn, q;
};

const Case CASES[] = {
    {80, 90, 0.8, 85, 10},   // fn inside the band: the response peaks in it
    {80, 90, 0.8, 60, 10},   // below it
    {80, 90, 0.8, 140, 25},  // above it, a sharper resonance
    {100, 101, 2.0, 100.5, 50},
};

TEST(BandTones, ADwellsBandToneIsItsSteadyResponseAveragedOverTheBand) {
  const std::vector<double> b = {4.0, 6.4};
  const double seconds = 3600;
  for (const Case& c : CASES) {
    const double zeta = 1 / (2 * c.q);
    const RowOfTones dwell = [&](const std::vector<Tone>& tones) { return dwell_row(tones, seconds, c.fn, zeta, b); };
    const TonalRow row = banded_row(dwell, {}, {{c.from, c.to, c.amplitude}}, c.fn, zeta);
    std::vector<double> fatigue(b.size(), 0.0);
    double mean_square = 0.0, largest = 0.0;
    const double h = (c.to - c.from) / MIDPOINTS;
    for (int k = 0; k < MIDPOINTS; ++k) {
      const double f = c.from + (k + 0.5) * h;
      const double a = gain(f, c.fn, zeta) * c.amplitude;
      for (std::size_t j = 0; j < b.size(); ++j) {
        fatigue[j] += f * seconds * kolmaren::test_support::fatigue_per_cycle_reference(b[j]) * std::pow(a, b[j]) / MIDPOINTS;
      }
      mean_square += a * a / 2.0 / MIDPOINTS;
    }
    // The largest on the nodes between the midpoints, the band's ends among them.
    for (int k = 0; k <= MIDPOINTS; ++k) largest = std::max(largest, gain(c.from + k * h, c.fn, zeta) * c.amplitude);
    for (std::size_t j = 0; j < b.size(); ++j) EXPECT_NEAR(row.fatigue[j], fatigue[j], 1e-6 * fatigue[j]) << c.fn;
    EXPECT_NEAR(row.response_grms, std::sqrt(mean_square), 1e-7 * std::sqrt(mean_square)) << c.fn;
    EXPECT_NEAR(row.peak_g, largest, 1e-7 * largest) << c.fn;
  }
  // By hand: fn = 85 Hz at Q 10 lies in the band, where |H| peaks at
  // r^2 = (sqrt(1 + 8 zeta^2) - 1) / (4 zeta^2) = 0.995049 at 10.0622:
  // 0.8 x 10.0622 = 8.0498 G.
  const RowOfTones dwell = [](const std::vector<Tone>& tones) { return dwell_row(tones, 1.0, 85, 0.05, {4.0}); };
  EXPECT_NEAR(banded_row(dwell, {}, {{80, 90, 0.8}}, 85, 0.05).peak_g, 8.0498, 1e-4);
}

TEST(BandTones, SineOnRandomAveragesTheRiceEnvelopesDamageOverTheBandAndTakesItsLargestPeak) {
  const std::vector<double> b = {4.0, 6.4};
  const double seconds = 7200, random_grms = 2.0, random_in = 0.01;
  for (const Case& c : CASES) {
    const double zeta = 1 / (2 * c.q);
    const std::vector<Tone> fixed = {{170, 0.3}};
    const RowOfTones on_random = [&](const std::vector<Tone>& tones) {
      return sine_on_random_row(tones, random_grms, random_in, seconds, seconds, c.fn, zeta, b);
    };
    const TonalRow row = banded_row(on_random, fixed, {{c.from, c.to, c.amplitude}}, c.fn, zeta);
    std::vector<double> fatigue(b.size(), 0.0);
    double mean_square = 0.0, largest = 0.0;
    // Fewer midpoints: each is a whole Rice row.
    constexpr int POINTS = 20000;
    const double h = (c.to - c.from) / POINTS;
    for (int k = 0; k < POINTS; ++k) {
      std::vector<Tone> tones = fixed;
      tones.push_back({c.from + (k + 0.5) * h, c.amplitude});
      const TonalRow at = on_random(tones);
      for (std::size_t j = 0; j < b.size(); ++j) fatigue[j] += at.fatigue[j] / POINTS;
      mean_square += at.response_grms * at.response_grms / POINTS;
    }
    for (int k = 0; k <= POINTS; ++k) {
      std::vector<Tone> tones = fixed;
      tones.push_back({c.from + k * h, c.amplitude});
      largest = std::max(largest, on_random(tones).peak_g);
    }
    for (std::size_t j = 0; j < b.size(); ++j) EXPECT_NEAR(row.fatigue[j], fatigue[j], 1e-6 * fatigue[j]) << c.fn;
    EXPECT_NEAR(row.response_grms, std::sqrt(mean_square), 1e-7 * std::sqrt(mean_square)) << c.fn;
    EXPECT_NEAR(row.peak_g, largest, 1e-6 * largest) << c.fn;
  }
}

TEST(BandTones, WithoutABandToneTheRowIsTheFixedTonesOwn) {
  const RowOfTones dwell = [](const std::vector<Tone>& tones) { return dwell_row(tones, 60, 85, 0.05, {4.0}); };
  const TonalRow fixed = dwell({{85, 1.5}});
  const TonalRow banded = banded_row(dwell, {{85, 1.5}}, {}, 85, 0.05);
  EXPECT_EQ(banded.fatigue, fixed.fatigue);
  EXPECT_EQ(banded.peak_g, fixed.peak_g);
}

}  // namespace
