// The shock requirement: margins against hand figures, the ranges short of
// it, and the least-peak pulse found for a field that is itself a classical
// pulse (the same pulse raised by the margin, the only one that covers both
// asymptotes, peak and velocity change, at the least peak).
#include <gtest/gtest.h>

#include <cmath>

#include "judge/shock.h"

namespace kolmaren::judge {
namespace {

TEST(ShockRequirement, MarginsAndRangesAreTheHandFigures) {
  Requirement r;
  r.margin_db = 3.0;
  r.band_high_hz = 400.0;
  const std::vector<double> fn = {10, 20, 50, 100, 200, 500};
  const std::vector<double> field = {1, 2, 10, 20, 20, 20};
  // 20 log10 of 2, 1.2, 1.5, 1.3, 1.5: 6.02, 1.58, 3.52, 2.28, 3.52 dB; 500 Hz is out of the band.
  const std::vector<double> test = {2, 2.4, 15, 26, 30, 1};
  const Expected<ShockVerdict> v = judge_shocks(fn, field, test, r, "a pulse");
  ASSERT_TRUE(v) << v.reason();
  EXPECT_NEAR(v->rows[1].db, 20 * std::log10(1.2), 1e-12);
  EXPECT_NEAR(*v->smallest_db, 20 * std::log10(1.2), 1e-12);
  EXPECT_EQ(v->smallest_fn_hz, 20);
  ASSERT_EQ(v->short_of.size(), 2u);
  EXPECT_EQ(v->short_of[0].low_hz, 20);
  EXPECT_EQ(v->short_of[0].high_hz, 20);
  EXPECT_EQ(v->short_of[1].low_hz, 100);
  EXPECT_FALSE(v->rows[5].judged);
  EXPECT_FALSE(v->covers());
  r.margin_db = 1.5;
  EXPECT_TRUE(judge_shocks(fn, field, test, r, "a pulse")->covers());
  r.band_low_hz = 1000.0;
  r.band_high_hz = 2000.0;
  EXPECT_FALSE(judge_shocks(fn, field, test, r, "a pulse"));
}

TEST(ShockRequirement, TheLeastPeakPulseOfAClassicalFieldIsItRaisedByTheMargin) {
  const double q = 10;
  std::vector<double> fn;
  for (double f = 5; f <= 3000; f *= 1.2) fn.push_back(f);
  Requirement r;
  r.margin_db = 3.0;
  for (const spectrum::Pulse& field : {spectrum::Pulse{spectrum::PulseShape::half_sine, 30, 0.011, 0},
                                       spectrum::Pulse{spectrum::PulseShape::sawtooth, 20, 0.006, 0},
                                       spectrum::Pulse{spectrum::PulseShape::trapezoid, 50, 0.02, 0.002}}) {
    const std::vector<double> srs = pulse_srs(field, q, fn);
    const Expected<spectrum::Pulse> found = least_peak_pulse(field.shape, fn, srs, q, r);
    ASSERT_TRUE(found) << found.reason();
    const std::string what = spectrum::pulse_shape_name(field.shape);
    // Within the rounding of both to 4 significant digits.
    EXPECT_NEAR(found->peak_g / (field.peak_g * std::pow(10.0, 3.0 / 20)), 1.0, 2e-3) << what;
    EXPECT_NEAR(found->duration_s / field.duration_s, 1.0, 1e-3) << what;
    // It covers, and just: its smallest margin is the one required.
    const Expected<ShockVerdict> v = judge_shocks(fn, srs, pulse_srs(*found, q, fn), r, what);
    EXPECT_TRUE(v->covers()) << what;
    EXPECT_NEAR(*v->smallest_db, 3.0, 0.02) << what;
  }
}

}  // namespace
}  // namespace kolmaren::judge
