// The exact response integral against closed forms and a brute-force grid.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "spectrum/analysis.h"
#include "spectrum/exact_response.h"
#include "spectrum/sweep.h"

namespace kolmaren::spectrum {
namespace {

// Far above the band H is 1 to within (f / fn)^2, so the response is the
// PSD's own area: for 20 Hz 0.01, 80 Hz 0.04, 350 Hz 0.04, 2000 Hz 0.007
// that is 1.5 + 10.8 + 14 ln(2000 / 350) = 36.701570 G^2 (6.058182 GRMS).
TEST(ExactResponse, FarAboveTheBandIsThePsdArea) {
  const LogLogPsd psd({{20, 0.01}, {80, 0.04}, {350, 0.04}, {2000, 0.007}});
  const double area = 1.5 + 10.8 + 14.0 * std::log(2000.0 / 350.0);
  EXPECT_NEAR(area, exact_response_squared(psd, 1e7, 0.05), 1e-7 * area);
}

// Over all frequencies, integral of H(rho) d rho = pi / (4 zeta) + pi zeta
// (the two parts 1 / D and (2 zeta rho)^2 / D are pi / (4 zeta) and
// pi zeta). A flat unit PSD from 1e-3 fn to 1e4 fn leaves out about
// 1e-3 below (H is 1 there) and 4 zeta^2 / 1e4 above (H ~ 4 zeta^2 / rho^2).
TEST(ExactResponse, WideFlatBandMatchesTheClosedForm) {
  const double fn = 100.0;
  for (const double zeta : {0.1, 0.05, 0.02, 0.01, 0.005}) {
    const LogLogPsd psd({{1e-3 * fn, 1.0}, {1e4 * fn, 1.0}});
    const double expected = fn * (PI / (4.0 * zeta) + PI * zeta - 1e-3 - 4.0 * zeta * zeta / 1e4);
    EXPECT_NEAR(expected, exact_response_squared(psd, fn, zeta), 1e-7 * expected) << "zeta " << zeta;
  }
}

// For the relative displacement, integral over all f of
// 1 / ((fn^2 - f^2)^2 + (2 zeta fn f)^2) df = pi / (4 zeta fn^3); the band
// from 1e-3 fn leaves out about 1e-3 / fn^3 below it (the kernel is 1 / fn^4
// there) and nothing that counts above 1e4 fn.
TEST(ExactDisplacement, WideFlatBandMatchesTheClosedForm) {
  const double fn = 100.0;
  for (const double zeta : {0.1, 0.05, 0.01, 0.005}) {
    const LogLogPsd psd({{1e-3 * fn, 1.0}, {1e4 * fn, 1.0}});
    const double expected = (PI / (4.0 * zeta) - 1e-3) / (fn * fn * fn);
    EXPECT_NEAR(expected, exact_displacement_squared(psd, fn, zeta), 1e-7 * expected) << "zeta " << zeta;
  }
}

// The same integral the plain way: midpoints 0.002 Hz apart.
double fine_grid(const LogLogPsd& psd, double fn, double zeta) {
  const double step = 0.002;
  const long count = std::lround((psd.last_hz() - psd.first_hz()) / step);
  double sum = 0.0;
  for (long i = 0; i < count; ++i) {
    const double f = psd.first_hz() + (static_cast<double>(i) + 0.5) * step;
    const double rho = f / fn;
    const double h = (1.0 + 4.0 * zeta * zeta * rho * rho) /
                     ((1.0 - rho * rho) * (1.0 - rho * rho) + 4.0 * zeta * zeta * rho * rho);
    sum += h * psd.level_at(f) * step;
  }
  return sum;
}

// Narrow peaks in the band, on a breakpoint, at the band's ends and beside.
TEST(ExactResponse, AgreesWithAFineGrid) {
  const LogLogPsd psd({{20, 0.01}, {80, 0.04}, {350, 0.04}, {2000, 0.007}});
  const struct {
    double fn;
    double zeta;
  } cases[] = {{25.937, 0.01}, {80.0, 0.01}, {20.0, 0.05}, {19.431, 0.05}, {2031.87, 0.01},
               {500.0, 0.05},  {5.0, 0.05},  {1999.5, 0.005}};
  for (const auto& c : cases) {
    const double fine = fine_grid(psd, c.fn, c.zeta);
    EXPECT_NEAR(fine, exact_response_squared(psd, c.fn, c.zeta), 1e-6 * fine)
        << "fn " << c.fn << " zeta " << c.zeta;
  }
}

// The Rayleigh moment E[A^b] / R^b = 2^(b/2) Gamma(1 + b/2) by hand: 2 at
// b = 2, sqrt(pi / 2) at b = 1, 8 at b = 4 (where kolmaren's constant agrees),
// 48 at b = 6; 6.4 keeps kolmaren's 65.93, 7.5 % below the moment's 71.28.
TEST(FatigueConstant, KolmarensConstantsAndTheRayleighMoment) {
  const struct {
    double exponent;
    double constant;
  } cases[] = {{1.0, std::sqrt(PI / 2.0)}, {2.0, 2.0}, {4.0, 8.0}, {6.0, 48.0}, {6.4, 65.93}};
  for (const auto& c : cases) EXPECT_NEAR(c.constant, fatigue_constant(c.exponent), 1e-13 * c.constant) << c.exponent;
  EXPECT_NEAR(8.0, fatigue_constant(std::nextafter(4.0, 5.0)), 1e-13 * 8.0);
  EXPECT_NEAR(71.28, fatigue_constant(std::nextafter(6.4, 7.0)), 0.005);
}

// The fatigue value agrees with the one kolmaren's sweep computes in its own
// sub-steps, for both of kolmaren's exponents.
TEST(FatigueValue, AgreesWithKolmarensSweep) {
  for (const int choice : {FATIGUE_CHOICE_EXPONENT_4, FATIGUE_CHOICE_EXPONENT_4 + 1}) {
    AnalysisParameters params{};
    params.duration = 3600.0;
    set_fatigue_choice(params, choice);
    for (const double r : {0.05, 1.0, 7.3}) {
      const double sweep = kolmaren::fatigue_value(r, 123.4, params);
      EXPECT_NEAR(sweep, fatigue_value(123.4, 3600.0, params.fatigue_exponent, r), 1e-12 * sweep) << r;
    }
  }
}

// R sqrt(2 ln(fn T)): 3 R at fn T = e^4.5; none below fn T = sqrt(e).
TEST(ExtremeResponse, RayleighLargestPeak) {
  EXPECT_NEAR(6.0, *extreme_response(2.0, std::exp(4.5) / 10.0, 10.0), 1e-12);
  EXPECT_TRUE(extreme_response(2.0, std::exp(0.5) * 1.000001, 1.0).has_value());
  EXPECT_FALSE(extreme_response(2.0, std::exp(0.5) * 0.999999, 1.0).has_value());
}

// 5 Hz * 2^(k/24) up to 10 kHz: 264 of them, the last 9948 Hz.
TEST(NaturalFrequencies, KolmarensSweep) {
  const std::vector<double> fn = natural_frequencies();
  ASSERT_EQ(264u, fn.size());
  EXPECT_EQ(5.0, fn.front());
  EXPECT_NEAR(5.0 * std::pow(2.0, 263.0 / 24.0), fn.back(), 1e-9 * fn.back());
  EXPECT_NEAR(9948.0, fn.back(), 1.0);
}

TEST(LogLogPsd, LevelsOnTheStraightLines) {
  const LogLogPsd psd({{20, 0.01}, {80, 0.04}, {350, 0.04}, {2000, 0.007}});
  const struct {
    double f;
    double level;
  } cases[] = {{20, 0.01}, {40, 0.02}, {80, 0.04}, {200, 0.04}, {350, 0.04}, {1000, 0.014}, {2000, 0.007}};
  for (const auto& c : cases) EXPECT_NEAR(c.level, psd.level_at(c.f), 1e-12) << c.f << " Hz";
}

TEST(PsdProblem, NamesWhatStopsTheIntegral) {
  const struct {
    const char* expected;
    std::vector<PsdBreakpoint> breakpoints;
  } cases[] = {
      {"", {{20, 0.04}, {2000, 0.04}}},
      {"fewer than two breakpoints", {{20, 0.04}}},
      {"fewer than two breakpoints", {}},
      {"breakpoint frequencies that do not rise", {{20, 0.04}, {20, 0.04}}},
      {"breakpoint frequencies that do not rise", {{100, 0.04}, {20, 0.04}}},
      {"a breakpoint level that is not a positive number", {{20, 0.04}, {100, 0.0}}},
      {"a breakpoint level that is not a positive number", {{20, NAN}, {100, 0.04}}},
      {"a breakpoint frequency that is not a positive number", {{0, 0.04}, {100, 0.04}}},
      {"a breakpoint frequency that is not a positive number", {{20, 0.04}, {INFINITY, 0.04}}},
  };
  for (const auto& c : cases) EXPECT_EQ(std::string(c.expected), psd_problem(c.breakpoints));
}

}  // namespace
}  // namespace kolmaren::spectrum
