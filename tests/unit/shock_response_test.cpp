// The shock response spectra against independent figures: the undamped
// half-sine's response from its closed form (its maximax and where it
// peaks, the low-frequency asymptote 4 A fn D of the velocity change), the
// sawtooth's and the trapezoid's positive and negative spectra and their
// rainflow damage against a fine-step Runge-Kutta integration counted by a
// rainflow written here, the damage of a free decay against a hand count,
// and the velocity change and displacement against hand integrals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "spectrum/shock_response.h"
#include "tests/support/fatigue_reference.h"
#include "tests/support/sdof_reference.h"

namespace {

using namespace kolmaren::spectrum;
using std::numbers::pi;

constexpr double G_INCH = 386.0;  // one G in inch/s^2, as kolmaren takes it

double per_cycle(double b) { return kolmaren::test_support::fatigue_per_cycle_reference(b); }

// The undamped absolute acceleration of a half-sine of peak a and duration
// d: during the pulse a w^2 / (w^2 - W^2) (sin W t - (W / w) sin w t), after
// it a free sinusoid of amplitude sqrt(y^2 + (y' / w)^2) at the pulse's end.
double undamped_half_sine_maximax(double a, double d, double fn) {
  const double w = 2 * pi * fn, big_w = pi / d;
  const double scale = a * w * w / (w * w - big_w * big_w);
  const auto y = [&](double t) { return scale * (std::sin(big_w * t) - big_w / w * std::sin(w * t)); };
  const auto dy = [&](double t) { return scale * big_w * (std::cos(big_w * t) - std::cos(w * t)); };
  double largest = 0;
  const int n = 400000;
  for (int k = 0; k <= n; ++k) largest = std::max(largest, std::abs(y(d * k / n)));
  const double residual = std::hypot(y(d), dy(d) / w);
  return std::max(largest, residual);
}

TEST(ShockResponse, UndampedHalfSineFollowsItsClosedForm) {
  const double a = 30, d = 0.011, zeta = 1e-9;
  for (const double fd : {0.02, 0.1, 0.3, 0.49, 0.8, 1.3, 2.7, 6.1}) {
    const double fn = fd / d;
    const ShockRow row = shock_row({PulseShape::half_sine, a, d, 0}, fn, zeta, {});
    EXPECT_NEAR(row.maximax_g(), undamped_half_sine_maximax(a, d, fn), 1e-6 * a) << "fn D " << fd;
  }
}

TEST(ShockResponse, UndampedHalfSinePeaksAtAbout1_77TimesItsPeak) {
  // The textbook figure: the maximax over fn reaches 1.768 A near fn D = 0.8.
  const double a = 10, d = 0.006;
  double best = 0, best_fd = 0;
  for (double fd = 0.5; fd <= 1.2; fd += 0.002) {
    const double m = shock_row({PulseShape::half_sine, a, d, 0}, fd / d, 1e-9, {}).maximax_g();
    if (m > best) {
      best = m;
      best_fd = fd;
    }
  }
  EXPECT_NEAR(best / a, 1.768, 0.002);
  EXPECT_NEAR(best_fd, 0.81, 0.03);
}

TEST(ShockResponse, LowFrequencyAsymptoteIsTheVelocityChange) {
  // Far below 1 / D the pulse is an impulse of velocity change dV, and the
  // response's peak w dV: 4 A fn D for a half-sine, pi A fn D for a
  // sawtooth, 2 pi A fn (D - r) for a trapezoid.
  const double a = 50, d = 0.01, fn = 0.2;
  const double zeta = 1e-9;
  struct Case {
    Pulse pulse;
    double expected;
  };
  for (const Case& c : {Case{{PulseShape::half_sine, a, d, 0}, 4 * a * fn * d},
                        Case{{PulseShape::sawtooth, a, d, 0}, pi * a * fn * d},
                        Case{{PulseShape::trapezoid, a, d, 0.002}, 2 * pi * a * fn * (d - 0.002)}}) {
    const ShockRow row = shock_row(c.pulse, fn, zeta, {});
    EXPECT_NEAR(row.maximax_g() / c.expected, 1.0, 0.005) << pulse_shape_name(c.pulse.shape);
    EXPECT_NEAR(row.positive_g / row.negative_g, 1.0, 1e-3);  // the residual swings both ways alike
  }
}

// A fine-step fourth-order Runge-Kutta integration of the system under the
// pulse and for 40 periods after it: the largest y, the largest -y, and the
// sampled history's turning points.
struct Stepped {
  double positive = 0, negative = 0;
  std::vector<double> turns = {0.0};
};

Stepped integrate(const std::function<double(double)>& input, double d, double fn, double zeta) {
  const double w = 2 * pi * fn;
  const double period = 1 / fn;
  const double dt_pulse = std::min(d / 40000, period / 4000);
  const long pulse_steps = std::lround(d / dt_pulse);
  const double h_pulse = d / static_cast<double>(pulse_steps);
  const double h_after = period / 4000;
  kolmaren::test_support::RelativeMotion m;
  double t = 0, last = 0, before = 0;
  Stepped out;
  const auto record = [&](double y) {
    out.positive = std::max(out.positive, y);
    out.negative = std::max(out.negative, -y);
    if ((last - before) * (y - last) < 0) out.turns.push_back(last);
    before = last;
    last = y;
  };
  const auto step = [&](double h, bool in_pulse) {
    // The input over a step is taken within the pulse or after it, never
    // across its end, so a sawtooth's drop falls between two steps.
    const auto u = [&](double tt) { return in_pulse ? input(std::min(tt, d)) : 0.0; };
    kolmaren::test_support::rk4_step(m, u, t, h, w, zeta);
    t += h;
    record(m.absolute_acceleration(w, zeta));
  };
  for (long k = 0; k < pulse_steps; ++k) step(h_pulse, true);
  for (long k = 0; k < 40 * 4000; ++k) step(h_after, false);
  out.turns.push_back(last);
  return out;
}

TEST(ShockResponse, SawtoothAndTrapezoidMatchAFineStepIntegration) {
  struct Case {
    Pulse pulse;
    double fn, q;
  };
  const Pulse saw{PulseShape::sawtooth, 50, 0.006, 0};
  const Pulse trap{PulseShape::trapezoid, 30, 0.011, 0.00275};
  const auto input_of = [](const Pulse& p) -> std::function<double(double)> {
    if (p.shape == PulseShape::sawtooth) return [p](double t) { return p.peak_g * t / p.duration_s; };
    return [p](double t) {
      const double r = p.rise_s, d = p.duration_s;
      return p.peak_g * std::min({1.0, t / r, (d - t) / r});
    };
  };
  const std::vector<double> exponents = {4.0, 6.4};
  for (const Case& c : {Case{saw, 5, 10}, Case{saw, 60, 10}, Case{saw, 170, 25}, Case{saw, 900, 10},
                        Case{trap, 8, 10}, Case{trap, 45, 50}, Case{trap, 200, 10}, Case{trap, 1500, 10}}) {
    const double zeta = 1 / (2 * c.q);
    const ShockRow row = shock_row(c.pulse, c.fn, zeta, exponents);
    const Stepped ref = integrate(input_of(c.pulse), c.pulse.duration_s, c.fn, zeta);
    const std::string what = std::string(pulse_shape_name(c.pulse.shape)) + " at " + std::to_string(c.fn) + " Hz";
    EXPECT_NEAR(row.positive_g / ref.positive, 1.0, 1e-5) << what;
    EXPECT_NEAR(row.negative_g / ref.negative, 1.0, 1e-5) << what;
    for (std::size_t j = 0; j < exponents.size(); ++j) {
      const double expected = per_cycle(exponents[j]) * kolmaren::test_support::rainflow_reference_sum(ref.turns, exponents[j]);
      EXPECT_NEAR(row.fatigue[j] / expected, 1.0, 1e-4) << what << " b=" << exponents[j];
    }
  }
}

TEST(ShockResponse, FreeDecayDamageIsItsHandCount) {
  // A pulse far shorter than the natural period leaves a free decay whose
  // extremes are E, -rE, r^2 E, ... after the rest at 0. Rainflow closes no
  // cycle in a decaying history: every range is a half cycle, the first E,
  // the k-th E r^(k-1) (1 + r), so the sum of half (range / 2)^b is
  //   (E / 2)^b / 2 (1 + (1 + r)^b / (1 - r^b)).
  for (const double q : {5.0, 10.0, 30.0}) {
    const double zeta = 1 / (2 * q), fn = 20;
    const ShockRow row = shock_row({PulseShape::half_sine, 100, 0.0001, 0}, fn, zeta, {4.0, 6.4});
    const double r = std::exp(-zeta * pi / std::sqrt(1 - zeta * zeta));
    const double e = row.maximax_g();
    for (const auto& [j, b] : {std::pair{0, 4.0}, std::pair{1, 6.4}}) {
      const double hand = per_cycle(b) * std::pow(e / 2, b) / 2 * (1 + std::pow(1 + r, b) / (1 - std::pow(r, b)));
      EXPECT_NEAR(row.fatigue[static_cast<std::size_t>(j)] / hand, 1.0, 1e-9) << "Q " << q << " b " << b;
    }
  }
}

TEST(ShockResponse, VelocityChangeAndDisplacementAreTheHandIntegrals) {
  const double a = 40, d = 0.01, r = 0.002;
  const double flat = d - 2 * r;
  const double v_rise = a * r / 2, v_flat = v_rise + a * flat;
  const double x_trap = a * r * r / 6 + v_rise * flat + a * flat * flat / 2 + v_flat * r + a * r * r / 3;
  struct Case {
    Pulse pulse;
    double velocity_g_s, displacement_g_s2;
  };
  for (const Case& c : {Case{{PulseShape::half_sine, a, d, 0}, 2 * a * d / pi, a * d * d / pi},
                        Case{{PulseShape::sawtooth, a, d, 0}, a * d / 2, a * d * d / 6},
                        Case{{PulseShape::trapezoid, a, d, r}, a * (d - r), x_trap}}) {
    EXPECT_NEAR(pulse_velocity_change_in_per_s(c.pulse) / (c.velocity_g_s * G_INCH), 1.0, 1e-12);
    EXPECT_NEAR(pulse_displacement_in(c.pulse) / (c.displacement_g_s2 * G_INCH), 1.0, 1e-12);
  }
}

TEST(ShockResponse, RefusesPulsesItCannotUse) {
  for (const Pulse& p : {Pulse{PulseShape::half_sine, 0, 0.01, 0}, Pulse{PulseShape::sawtooth, 10, -1, 0},
                         Pulse{PulseShape::trapezoid, 10, 0.01, 0}, Pulse{PulseShape::trapezoid, 10, 0.01, 0.006},
                         Pulse{PulseShape::half_sine, NAN, 0.01, 0}}) {
    EXPECT_STRNE(pulse_problem(p), "");
  }
  EXPECT_STREQ(pulse_problem({PulseShape::trapezoid, 10, 0.01, 0.005}), "");
  for (const PulseShape s : {PulseShape::half_sine, PulseShape::sawtooth, PulseShape::trapezoid}) {
    EXPECT_EQ(pulse_shape_named(pulse_shape_name(s)), s);
  }
  EXPECT_FALSE(pulse_shape_named("square"));
}

}  // namespace
