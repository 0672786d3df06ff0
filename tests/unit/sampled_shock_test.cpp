// The response spectra of a sampled shock against independent figures: a
// finely sampled classical pulse against its exact piecewise solution
// (positive, negative and maximax, and the rainflow damage), and a coarse
// input of a few samples per period against a fine-step Runge-Kutta
// integration of the same straight-line input, counted by a rainflow
// written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "spectrum/sampled_shock.h"
#include "spectrum/shock_response.h"
#include "tests/support/fatigue_reference.h"
#include "tests/support/sdof_reference.h"

namespace {

using namespace kolmaren::spectrum;
using std::numbers::pi;

std::vector<double> sampled_pulse(const Pulse& pulse, double rate) {
  std::vector<double> samples;
  const auto n = static_cast<long>(std::llround(pulse.duration_s * rate));
  for (long k = 0; k <= n; ++k) {
    const double t = static_cast<double>(k) / rate;
    const double d = pulse.duration_s;
    switch (pulse.shape) {
      case PulseShape::half_sine: samples.push_back(pulse.peak_g * std::sin(pi * t / d)); break;
      case PulseShape::sawtooth: samples.push_back(pulse.peak_g * t / d); break;
      case PulseShape::trapezoid:
        samples.push_back(pulse.peak_g * std::min({1.0, t / pulse.rise_s, (d - t) / pulse.rise_s}));
        break;
    }
  }
  if (pulse.shape == PulseShape::sawtooth) samples.push_back(0.0);  // the drop, within one sample
  return samples;
}

TEST(SampledShock, FinelySampledClassicalPulsesMeetTheirExactSpectra) {
  // A sawtooth's drop takes one sample step here and none in the exact
  // solution: at 1 MHz that step is 1/10000 of the pulse.
  struct Case {
    Pulse pulse;
    double rate;
    double tolerance;
  };
  const double zeta = 0.05;
  const std::vector<double> exponents = {4.0, 6.4};
  for (const Case& c : {Case{{PulseShape::half_sine, 30, 0.011, 0}, 200e3, 1e-4},
                        Case{{PulseShape::sawtooth, 50, 0.006, 0}, 1e6, 2e-3},
                        Case{{PulseShape::trapezoid, 20, 0.02, 0.002}, 200e3, 1e-4}}) {
    const SampledShock shock{c.rate, sampled_pulse(c.pulse, c.rate)};
    for (const double fn : {5.0, 40.0, 91.0, 300.0, 1200.0, 4000.0}) {
      const ShockRow exact = shock_row(c.pulse, fn, zeta, exponents);
      const ShockRow sampled = sampled_shock_row(shock, fn, zeta, exponents);
      const double scale = exact.maximax_g();
      EXPECT_NEAR(sampled.positive_g, exact.positive_g, c.tolerance * scale) << pulse_shape_name(c.pulse.shape) << " " << fn;
      EXPECT_NEAR(sampled.negative_g, exact.negative_g, c.tolerance * scale) << pulse_shape_name(c.pulse.shape) << " " << fn;
      for (std::size_t j = 0; j < exponents.size(); ++j) {
        EXPECT_NEAR(sampled.fatigue[j] / exact.fatigue[j], 1.0, 10 * c.tolerance * exponents[j])
            << pulse_shape_name(c.pulse.shape) << " " << fn << " b " << exponents[j];
      }
    }
  }
}

// The same system integrated by classical Runge-Kutta at `substeps` per
// sample over the straight-line input, then freely for `ring_s`: the
// absolute acceleration at every step.
std::vector<double> integrated(const std::vector<double>& u, double rate, double fn, double zeta, int substeps,
                               double ring_s) {
  const double w = 2 * pi * fn, h = 1.0 / rate / substeps;
  const auto input = [&](double t) {
    const double k = t * rate;
    const auto i = static_cast<std::size_t>(std::floor(k));
    if (i + 1 >= u.size()) return i + 1 == u.size() && k - static_cast<double>(i) < 1e-9 ? u.back() : 0.0;
    return u[i] + (u[i + 1] - u[i]) * (k - static_cast<double>(i));
  };
  std::vector<double> y = {0.0};
  kolmaren::test_support::RelativeMotion m;
  const auto steps = static_cast<long>(static_cast<double>((u.size() - 1) * static_cast<std::size_t>(substeps)) +
                                       ring_s / h);
  for (long n = 0; n < steps; ++n) {
    kolmaren::test_support::rk4_step(m, input, static_cast<double>(n) * h, h, w, zeta);
    y.push_back(m.absolute_acceleration(w, zeta));
  }
  return y;
}

TEST(SampledShock, CoarseSamplesAreExactForTheirStraightLineJoin) {
  // A decaying burst of two tones sampled at 1 kHz; natural frequencies up
  // to a fifth of the rate, where the largest response falls between
  // samples. The integration takes 1000 steps per sample and rings on for
  // long enough that what it leaves out is below the tolerance.
  const double rate = 1000, zeta = 0.05;
  std::vector<double> u;
  for (int k = 0; k < 60; ++k) {
    const double t = k / rate;
    u.push_back(std::exp(-40 * t) * (12 * std::sin(2 * pi * 130 * t) + 7 * std::cos(2 * pi * 61 * t + 0.3)));
  }
  const SampledShock shock{rate, u};
  for (const double fn : {20.0, 61.0, 133.0, 200.0}) {
    const double ring_s = 12.0 / (zeta * 2 * pi * fn);  // e^-12 of the response left
    const std::vector<double> y = integrated(u, rate, fn, zeta, 1000, ring_s);
    const double top = *std::max_element(y.begin(), y.end()), bottom = -*std::min_element(y.begin(), y.end());
    const ShockRow row = sampled_shock_row(shock, fn, zeta, {4.0, 8.0});
    EXPECT_NEAR(row.positive_g, top, 2e-6 * std::max(top, bottom)) << fn;
    EXPECT_NEAR(row.negative_g, bottom, 2e-6 * std::max(top, bottom)) << fn;
    for (const auto& [j, b] : {std::pair{0, 4.0}, std::pair{1, 8.0}}) {
      const double expected = kolmaren::test_support::fatigue_per_cycle_reference(b) *
                              kolmaren::test_support::rainflow_reference_sum(kolmaren::test_support::turning_points(y), b);
      EXPECT_NEAR(row.fatigue[static_cast<std::size_t>(j)] / expected, 1.0, 1e-4) << fn << " b " << b;
    }
  }
}

}  // namespace
