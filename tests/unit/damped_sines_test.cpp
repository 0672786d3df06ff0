// The damped-sine sum's response spectra, from its samples joined by
// straight lines, against a fine-step Runge-Kutta integration of the sum
// itself (no samples), positive and negative spectra apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "spectrum/damped_sines.h"
#include "tests/support/sdof_reference.h"

namespace {

using namespace kolmaren::spectrum;
using std::numbers::pi;

struct Extremes {
  double top = 0, bottom = 0;
};

// The absolute acceleration's largest and smallest over the sum's response,
// integrated at `step` to `end_s`.
Extremes integrated(const std::vector<DampedSine>& sum, double fn, double zeta, double step, double end_s) {
  const auto input = [&](double t) {
    double u = 0;
    for (const DampedSine& c : sum) {
      const double x = t - c.delay_s;
      if (x > 0) u += c.amplitude_g * std::exp(-c.zeta * 2 * pi * c.freq_hz * x) * std::sin(2 * pi * c.freq_hz * x);
    }
    return u;
  };
  const double w = 2 * pi * fn, h = step;
  Extremes e;
  kolmaren::test_support::RelativeMotion m;
  for (double t = 0; t < end_s; t += h) {
    kolmaren::test_support::rk4_step(m, input, t, h, w, zeta);
    const double y = m.absolute_acceleration(w, zeta);
    e.top = std::max(e.top, y);
    e.bottom = std::max(e.bottom, -y);
  }
  return e;
}

TEST(DampedSines, SpectraMeetAFineStepIntegrationOfTheSum) {
  // Two components, the second delayed and of the other sign; natural
  // frequencies below, at and between them and above.
  const std::vector<DampedSine> sum = {{300, 40, 0.05, 0}, {1700, -25, 0.03, 0.002}};
  const double zeta = 0.05;
  const SampledShock sampled = sampled_damped_sines(sum, 4000);
  EXPECT_GE(sampled.rate_hz, 100 * 1700.0);
  for (const double fn : {30.0, 300.0, 800.0, 1700.0, 4000.0}) {
    // The input is below 1e-4 of itself after 0.1 s; the residual's largest
    // extreme follows within half a period.
    const Extremes e = integrated(sum, fn, zeta, 1.0 / (2000 * std::max(fn, 1700.0)), 0.11 + 3 / fn);
    const ShockRow row = sampled_shock_row(sampled, fn, zeta, {});
    const double scale = std::max(e.top, e.bottom);
    EXPECT_NEAR(row.positive_g, e.top, 2e-3 * scale) << fn;
    EXPECT_NEAR(row.negative_g, e.bottom, 2e-3 * scale) << fn;
  }
}

TEST(DampedSines, ProblemsAreNamed) {
  struct Case {
    std::vector<DampedSine> sum;
    bool usable;
  };
  for (const Case& c : {Case{{}, false}, Case{{{100, 10, 0.05, 0}}, true}, Case{{{0, 10, 0.05, 0}}, false},
                        Case{{{100, 0, 0.05, 0}}, false}, Case{{{100, 10, 1.0, 0}}, false},
                        Case{{{100, 10, 0.05, -0.001}}, false}, Case{{{100, -10, 0.05, 0.01}}, true}}) {
    EXPECT_EQ(*damped_sines_problem(c.sum) == '\0', c.usable);
  }
}

}  // namespace
