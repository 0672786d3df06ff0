// The numerical pieces of the tailoring against values known without them.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "spectrum/exact_response.h"
#include "tailor/level_fit.h"
#include "tailor/run_analysis.h"
#include "tailor/test_profile.h"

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

// Searched on the exact response, a profile must reach a field's own exact
// response at every natural frequency in the band; and since the field's
// profile (its breakpoints offered) is one that does, the least area found
// is at most the field's, give or take the search's aim and the written
// digits.
TEST(ExactSearch, WrittenProfileReachesTheFieldExactlyWithNoMoreArea) {
  const struct {
    const char* name;
    std::vector<spectrum::PsdBreakpoint> field;
    double zeta;
  } cases[] = {
      {"plateau, Q 10", {{20, 0.01}, {80, 0.04}, {350, 0.04}, {2000, 0.007}}, 0.05},
      {"a peak at 225 Hz, Q 10", {{20, 0.01}, {150, 0.045}, {225, 0.45}, {250, 0.045}, {2000, 0.012}}, 0.05},
      {"falling, Q 25", {{20, 0.1}, {100, 0.1}, {2000, 0.001}}, 0.02},
  };
  // The aim, the written digits and the greedy choice of breakpoints, which
  // can miss the field's own by a few per cent (2 % for the peak).
  constexpr double AREA_ALLOWANCE = 1.03;
  for (const auto& c : cases) {
    const spectrum::LogLogPsd field(c.field);
    TailorProblem problem;
    problem.exact = true;
    problem.band_lo_hz = c.field.front().freq_hz;
    problem.band_hi_hz = c.field.back().freq_hz;
    problem.damping_ratio = c.zeta;
    problem.q = 0.5 / c.zeta;
    for (double fn : spectrum::natural_frequencies()) {
      problem.fn.push_back(fn);
      const bool inside = fn >= problem.band_lo_hz && fn <= problem.band_hi_hz;
      problem.judged.push_back(inside);
      problem.required_r2.push_back(inside ? spectrum::exact_response_squared(field, fn, c.zeta) : 0.0);
      problem.required_response.push_back(std::sqrt(problem.required_r2.back()));
    }
    for (const auto& b : c.field) problem.preferred_hz.push_back(b.freq_hz);
    const TestProfile written = tailor_test_profile(problem);
    ASSERT_TRUE(written.met) << c.name << ": " << written.reason;
    EXPECT_LE(written.breakpoints.size(), static_cast<size_t>(problem.max_breakpoints)) << c.name;
    std::vector<spectrum::PsdBreakpoint> psd;
    std::vector<double> x, u, field_x, field_u;
    for (const Breakpoint& b : written.breakpoints) {
      psd.push_back({b.freq_hz, b.level});
      x.push_back(std::log(b.freq_hz));
      u.push_back(std::log(b.level));
    }
    for (const auto& b : c.field) {
      field_x.push_back(std::log(b.freq_hz));
      field_u.push_back(std::log(b.level));
    }
    const spectrum::LogLogPsd test(psd);
    for (size_t r = 0; r < problem.fn.size(); ++r) {
      if (!problem.judged[r]) continue;
      EXPECT_GE(spectrum::exact_response_squared(test, problem.fn[r], c.zeta), problem.required_r2[r])
          << c.name << " at " << problem.fn[r] << " Hz";
    }
    EXPECT_LE(profile_area(x, u), profile_area(field_x, field_u) * AREA_ALLOWANCE) << c.name;
  }
}

}  // namespace
}  // namespace kolmaren::tailor
