// The numerical pieces of the tailoring against values known without them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tailor/level_fit.h"
#include "tailor/run_analysis.h"

namespace kolmaren::tailor {
namespace {

TEST(LevelFit, FlatNeedGivesTheFlatProfileOnIt) {
  // Three breakpoints over 20 to 2000 Hz, every level bound to at least
  // 0.04 G^2/Hz: the least area is the flat profile at 0.04, area 0.04 x 1980.
  const std::vector<double> x = {std::log(20.0), std::log(200.0), std::log(2000.0)};
  LinearBounds bounds;
  bounds.vars = 3;
  for (size_t i = 0; i < 3; ++i) bounds.add_row({{i, 1.0}}, std::log(0.04));
  const auto u = fit_levels(x, bounds, {0.0, 0.0, 0.0}, 1e-9);
  ASSERT_TRUE(u);
  for (double level : *u) EXPECT_NEAR(0.04, std::exp(level), 1e-6);
  EXPECT_NEAR(79.2, profile_area(x, *u), 1e-4);
}

TEST(LevelFit, AreaOfStraightLinesOnLogLogAxes) {
  // Segments of slope +1, 0 and -1 on log-log axes (by hand: 0.5 (80^2 -
  // 20^2) 0.04 / 80, 0.04 x 270, 0.04 x 350 ln(2000 / 350)) and a steep one.
  const struct {
    double f0, p0, f1, p1, area;
  } rows[] = {
      {20.0, 0.01, 80.0, 0.04, 1.5},
      {80.0, 0.04, 350.0, 0.04, 10.8},
      {350.0, 0.04, 2000.0, 0.007, 24.401570},
      {100.0, 1.0, 200.0, 1024.0, 100.0 * (std::pow(2.0, 11.0) - 1.0) / 11.0},
  };
  for (const auto& r : rows) {
    EXPECT_NEAR(r.area, profile_area({std::log(r.f0), std::log(r.f1)}, {std::log(r.p0), std::log(r.p1)}),
                r.area * 1e-7)
        << r.f0 << " to " << r.f1 << " Hz";
  }
}

TEST(ResponseProbe, GradientsAreTheResponseChangeOfEachLevel) {
  // d(R^2)/d(ln level_i) against a central difference of kolmaren's own
  // response: raising one level by a factor e^h changes R^2 by about
  // h times the gradient.
  const std::vector<Breakpoint> profile = {{20, 0.01}, {80, 0.04}, {350, 0.04}, {2000, 0.007}};
  const std::vector<double> fn = {10.0, 50.0, 100.793684, 400.0, 1500.0, 3000.0};
  const double zeta = 0.05;
  ResponseProbe probe;
  probe.set_profile(profile);
  const std::vector<double> gradient = probe.response_square_gradients(fn, zeta);
  const double h = 1e-4;
  for (size_t i = 0; i < profile.size(); ++i) {
    std::vector<Breakpoint> up = profile, down = profile;
    up[i].level *= std::exp(h);
    down[i].level *= std::exp(-h);
    probe.set_profile(up);
    const std::vector<double> r2_up = probe.response_squares(fn, zeta);
    probe.set_profile(down);
    const std::vector<double> r2_down = probe.response_squares(fn, zeta);
    for (size_t k = 0; k < fn.size(); ++k) {
      const double difference = (r2_up[k] - r2_down[k]) / (2.0 * h);
      EXPECT_NEAR(difference, gradient[k * profile.size() + i], 1e-6 * r2_up[k] + 1e-12)
          << "breakpoint " << i << " at fn " << fn[k];
    }
  }
}

}  // namespace
}  // namespace kolmaren::tailor
