// The tonal responses against independent figures: a dwell's steady
// response from the complex transfer function, a sweep's fatigue value
// against a time-stepped sum of its cycles and the large-Q closed form, the
// Rice moment against a quadrature of the Rice density and its b = 4
// polynomial, and the sweep's build-up criterion against hand figures.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "spectrum/tonal_response.h"
#include "tests/support/fatigue_reference.h"

namespace {

using namespace kolmaren::spectrum;
using std::numbers::pi;

constexpr double G_INCH = 386.0;  // one G in inch/s^2, as kolmaren takes it

double per_cycle(double b) { return kolmaren::test_support::fatigue_per_cycle_reference(b); }

// Absolute acceleration over base acceleration of the SDOF system.
std::complex<double> transfer(double f, double fn, double zeta) {
  const double rho = f / fn;
  const std::complex<double> i(0.0, 1.0);
  return (1.0 + 2.0 * i * zeta * rho) / (1.0 - rho * rho + 2.0 * i * zeta * rho);
}

TEST(TonalResponse, DwellOfOneToneIsItsSteadyResponse) {
  struct Case {
    double f, amplitude, fn, q, seconds;
  };
  for (const Case c : {Case{85, 1.5, 85, 10, 3600}, Case{85, 1.5, 60, 10, 100}, Case{170, 0.8, 400, 25, 7},
                       Case{12, 3.0, 11.5, 50, 1e5}, Case{300, 0.2, 20, 2, 60}}) {
    const double zeta = 1 / (2 * c.q);
    const std::vector<double> b = {4.0, 6.4, 9.0};
    const TonalRow row = dwell_row({{c.f, c.amplitude}}, c.seconds, c.fn, zeta, b);
    const double a = std::abs(transfer(c.f, c.fn, zeta)) * c.amplitude;
    const double w = 2 * pi * c.f, wn = 2 * pi * c.fn;
    const double d = c.amplitude * G_INCH / std::abs(std::complex<double>(wn * wn - w * w, 2 * zeta * wn * w));
    SCOPED_TRACE(testing::Message() << c.f << " Hz at fn " << c.fn);
    EXPECT_NEAR(row.peak_g, a, 1e-12 * a);
    EXPECT_NEAR(row.response_grms, a / std::sqrt(2.0), 1e-12 * a);
    EXPECT_NEAR(row.displacement_in, d / std::sqrt(2.0), 1e-12 * d);
    for (std::size_t j = 0; j < b.size(); ++j) {
      const double expected = c.f * c.seconds * per_cycle(b[j]) * std::pow(a, b[j]);
      EXPECT_NEAR(row.fatigue[j], expected, 1e-11 * expected) << "b=" << b[j];
    }
  }
}

TEST(TonalResponse, DwellOfTonesAddsTheirDamagesAndAmplitudes) {
  const double fn = 100, zeta = 0.05, seconds = 10;
  const std::vector<Tone> tones = {{85, 1.5}, {170, 0.8}, {99, 0.1}};
  const TonalRow row = dwell_row(tones, seconds, fn, zeta, {4.0});
  double peak = 0, square = 0, damage = 0;
  for (const Tone& t : tones) {
    const double a = std::abs(transfer(t.freq_hz, fn, zeta)) * t.amplitude_g;
    peak += a;
    square += a * a / 2;
    damage += t.freq_hz * seconds * std::sqrt(pi / 2) * std::pow(a, 4.0);
  }
  EXPECT_NEAR(row.peak_g, peak, 1e-12 * peak);
  EXPECT_NEAR(row.response_grms, std::sqrt(square), 1e-12 * peak);
  EXPECT_NEAR(row.fatigue[0], damage, 1e-11 * damage);
}

// The cycles of a sweep stepped through in time: at each step of dt the
// frequency is f(t) and f dt cycles of the steady amplitude pass.
double stepped_sweep_damage(const Sweep& s, const LogLogAmplitude& amplitude, double fn, double zeta, double b) {
  const double seconds = s.pass_seconds();
  const long steps = 400000;
  const double dt = seconds / steps;
  double sum = 0;
  for (long k = 0; k < steps; ++k) {
    const double t = (static_cast<double>(k) + 0.5) * dt;
    const double f = s.law == SweepLaw::logarithmic ? s.low_hz() * std::pow(2.0, s.rate * t / 60.0)
                                                    : s.low_hz() + s.rate * t;
    sum += f * dt * std::pow(std::abs(transfer(f, fn, zeta)) * amplitude.at(f), b);
  }
  return static_cast<double>(s.passes) * per_cycle(b) * sum;
}

TEST(TonalResponse, SweepIntegralMatchesATimeSteppedSum) {
  // Two segments: constant displacement (amplitude as f^2) to 40 Hz, then
  // constant acceleration.
  const LogLogAmplitude two_segments({{10, 0.5 * 0.0625}, {40, 0.5}, {500, 0.5}});
  const LogLogAmplitude flat({{5, 1.0}, {2000, 1.0}});
  struct Case {
    Sweep sweep;
    const LogLogAmplitude* amplitude;
    double fn, q;
  };
  const Sweep log_sweep{10, 500, SweepLaw::logarithmic, 1.0, 2};
  const Sweep linear_sweep{20, 200, SweepLaw::linear, 2.0, 1};
  for (const Case c : {Case{log_sweep, &two_segments, 40, 10}, Case{log_sweep, &two_segments, 25, 10},
                       Case{log_sweep, &two_segments, 150, 30}, Case{log_sweep, &two_segments, 7, 10},
                       Case{log_sweep, &two_segments, 900, 5}, Case{linear_sweep, &flat, 60, 10},
                       Case{linear_sweep, &flat, 199, 50}}) {
    const double zeta = 1 / (2 * c.q);
    const std::vector<double> b = {4.0, 6.4};
    const TonalRow row = sweep_row(c.sweep, *c.amplitude, c.fn, zeta, b);
    for (std::size_t j = 0; j < b.size(); ++j) {
      const double reference = stepped_sweep_damage(c.sweep, *c.amplitude, c.fn, zeta, b[j]);
      EXPECT_NEAR(row.fatigue[j] / reference, 1.0, 1e-6) << "fn " << c.fn << " Q " << c.q << " b=" << b[j];
    }
  }
}

TEST(TonalResponse, SweepPeakIsTheLargestSteadyResponse) {
  const LogLogAmplitude two_segments({{10, 0.5 * 0.0625}, {40, 0.5}, {500, 0.5}});
  const Sweep s{10, 500, SweepLaw::logarithmic, 1.0, 1};
  for (const double fn : {7.0, 25.0, 40.0, 150.0, 900.0}) {
    const double zeta = 0.05;
    double largest = 0;
    for (int k = 0; k <= 2000000; ++k) {
      const double f = 10 * std::pow(50.0, k / 2000000.0);
      largest = std::max(largest, std::abs(transfer(f, fn, zeta)) * two_segments.at(f));
    }
    const TonalRow row = sweep_row(s, two_segments, fn, zeta, {4.0});
    EXPECT_NEAR(row.peak_g / largest, 1.0, 1e-6) << "fn " << fn;
    EXPECT_NEAR(row.response_grms, row.peak_g / std::sqrt(2.0), 1e-15 * row.peak_g);
  }
}

TEST(TonalResponse, SweepApproachesTheLargeQClosedForm) {
  const LogLogAmplitude flat({{10, 1.0}, {1000, 1.0}});
  const Sweep s{10, 1000, SweepLaw::logarithmic, 2.0, 1};
  for (const double q : {20.0, 50.0, 200.0}) {
    const double zeta = 1 / (2 * q);
    for (const double b : {4.0, 6.4}) {
      const double integral = sweep_row(s, flat, 100, zeta, {b}).fatigue[0];
      const double closed = sweep_fatigue_large_q(s, flat, 100, zeta, b);
      // The closed form drops terms of order zeta.
      EXPECT_NEAR(integral / closed, 1.0, 2 * zeta) << "Q " << q << " b=" << b;
      EXPECT_GT(std::abs(integral / closed - 1.0), 1e-9) << "the closed form is not the integral";
    }
  }
}

TEST(TonalResponse, SweepBuildsResponseWithQCyclesInTheHalfPowerBand) {
  // 1 octave/min: 60 / ln 2 = 86.56 cycles per Hz, fn / Q Hz wide.
  const Sweep s{10, 1000, SweepLaw::logarithmic, 1.0, 1};
  EXPECT_TRUE(sweep_builds_response(s, 10, 10));   // 86.6 cycles against 10
  EXPECT_TRUE(sweep_builds_response(s, 20, 40));   // 43.3 against 40
  EXPECT_FALSE(sweep_builds_response(s, 20, 45));  // 38.5 against 45
  EXPECT_FALSE(sweep_builds_response(s, 10, 50));  // 17.3 against 50
  EXPECT_TRUE(sweep_builds_response(s, 5, 200));   // outside the band
  // 2 Hz/s linear: f / 2 cycles per Hz, at 100 Hz Q 10: 50 x 10 = 500.
  const Sweep linear{10, 1000, SweepLaw::linear, 2.0, 1};
  EXPECT_TRUE(sweep_builds_response(linear, 100, 10));
  EXPECT_FALSE(sweep_builds_response(linear, 100, 80));  // 50 x 1.25 = 62.5 against 80
}

// E[A^b] of a Rice amplitude by a plain midpoint sum over its density.
double rice_quadrature(double a, double sigma, double b) {
  const double top = a + 14 * sigma;
  const int steps = 400000;
  const double h = top / steps;
  double sum = 0;
  for (int k = 0; k < steps; ++k) {
    const double r = (k + 0.5) * h;
    const double z = r * a / (sigma * sigma);
    // exp(-(r - a)^2 / 2 sigma^2) e^-z I0(z), the Bessel scaled to stay finite.
    const double scaled_bessel = z < 600 ? std::cyl_bessel_i(0.0, z) * std::exp(-z) : 1 / std::sqrt(2 * pi * z) * (1 + 1 / (8 * z));
    sum += std::pow(r, b) * r / (sigma * sigma) * std::exp(-(r - a) * (r - a) / (2 * sigma * sigma)) * scaled_bessel;
  }
  return sum * h;
}

TEST(TonalResponse, RiceMomentAgreesWithItsDensity) {
  for (const double ratio : {0.0, 0.3, 1.0, 3.0, 7.7, 7.8, 12.0, 40.0}) {  // a / sigma; 7.75 is where the series changes
    for (const double b : {4.0, 6.4, 9.0}) {
      const double sigma = 0.7;
      const double a = ratio * sigma;
      const double moment = rice_moment(a, sigma, b);
      EXPECT_NEAR(moment / rice_quadrature(a, sigma, b), 1.0, 1e-7) << "a/sigma " << ratio << " b=" << b;
      if (b == 4.0) {
        const double polynomial = std::pow(a, 4) + 8 * sigma * sigma * a * a + 8 * std::pow(sigma, 4);
        EXPECT_NEAR(moment / polynomial, 1.0, 1e-12) << "a/sigma " << ratio;
      }
    }
  }
  EXPECT_DOUBLE_EQ(rice_moment(2.0, 0.0, 6.4), std::pow(2.0, 6.4));
}

TEST(TonalResponse, SineOnRandomMeetsItsTwoLimits) {
  const double fn = 85, zeta = 0.05, seconds = 100;
  const std::vector<double> b = {4.0, 6.4};
  // No tone to speak of: kolmaren's random value fn T C sqrt(pi/2) sigma^b.
  const TonalRow random = sine_on_random_row({{3000, 1e-9}}, 0.9, 0.01, seconds, seconds, fn, zeta, b);
  for (std::size_t j = 0; j < b.size(); ++j) {
    const double expected = fn * seconds * per_cycle(b[j]) * std::pow(2.0, b[j] / 2) * std::tgamma(1 + b[j] / 2) *
                            std::pow(0.9, b[j]);
    EXPECT_NEAR(random.fatigue[j] / expected, 1.0, 1e-9);
  }
  // No random part: the dwell.
  const TonalRow tone = sine_on_random_row({{80, 1.2}}, 0.0, 0.0, seconds, seconds, fn, zeta, b);
  const TonalRow dwell = dwell_row({{80, 1.2}}, seconds, fn, zeta, b);
  for (std::size_t j = 0; j < b.size(); ++j) EXPECT_NEAR(tone.fatigue[j] / dwell.fatigue[j], 1.0, 1e-12);
  EXPECT_NEAR(tone.peak_g, dwell.peak_g, 1e-12);
  // Both: the tone's response plus the random part's most probable largest peak.
  const TonalRow both = sine_on_random_row({{85, 0.1}}, 0.5, 0.0, seconds, seconds, fn, zeta, b);
  EXPECT_NEAR(both.peak_g, 0.1 * std::abs(transfer(85, fn, zeta)) + 0.5 * std::sqrt(2 * std::log(fn * seconds)), 1e-12);
  EXPECT_NEAR(both.response_grms, std::hypot(0.5, 0.1 * std::abs(transfer(85, fn, zeta)) / std::sqrt(2.0)), 1e-12);
}

}  // namespace
