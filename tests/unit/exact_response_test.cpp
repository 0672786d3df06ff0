// The exact response integral against closed forms and a brute-force grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <string>

#include "spectrum/analysis.h"
#include "spectrum/exact_response.h"
#include "spectrum/sweep.h"
#include "tests/unit/exact_reference.h"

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

// Over all frequencies, integral of |H|^2 d rho = pi / (4 zeta) + pi zeta,
// and integral of 1 / D d rho = pi / (4 zeta), D = (1 - rho^2)^2 +
// (2 zeta rho)^2 (residues at the poles in the upper half plane). A flat
// unit PSD from e fn to M fn leaves out, below, e + 2 e^3 / 3 of the first
// (|H|^2 = 1 + 2 rho^2 + ...) and e + 2 (1 - 2 zeta^2) e^3 / 3 of the second;
// above, 4 zeta^2 / M + (1 + 8 zeta^2 (1 - 2 zeta^2)) / (3 M^3) and
// 1 / (3 M^3). What the series leave out is below 1e-15 of the integral.
struct FlatBand {
  double below;  // e
  double above;  // M
};

double flat_response_squared(double fn, double zeta, FlatBand band) {
  const double e = band.below;
  const double m = band.above;
  const double z2 = zeta * zeta;
  const double whole = PI / (4.0 * zeta) + PI * zeta;
  const double left_out_below = e + 2.0 * e * e * e / 3.0;
  const double left_out_above = 4.0 * z2 / m + (1.0 + 8.0 * z2 * (1.0 - 2.0 * z2)) / (3.0 * m * m * m);
  return fn * (whole - left_out_below - left_out_above);
}

double flat_displacement_squared(double fn, double zeta, FlatBand band) {
  const double e = band.below;
  const double m = band.above;
  const double whole = PI / (4.0 * zeta);
  const double left_out = e + 2.0 * (1.0 - 2.0 * zeta * zeta) * e * e * e / 3.0 + 1.0 / (3.0 * m * m * m);
  return (whole - left_out) / (fn * fn * fn);
}

TEST(ExactResponse, WideFlatBandMatchesTheWhiteNoiseClosedForm) {
  const FlatBand band{1e-5, 1e5};
  for (const double fn : {5.0, 100.0, 9948.0}) {
    for (const double q : {1.0, 2.0, 10.0, 50.0, 200.0}) {
      const double zeta = 1.0 / (2.0 * q);
      const LogLogPsd psd({{band.below * fn, 1.0}, {band.above * fn, 1.0}});
      const double r2 = flat_response_squared(fn, zeta, band);
      EXPECT_NEAR(r2, exact_response_squared(psd, fn, zeta), 1e-9 * r2) << "fn " << fn << " Q " << q;
      const double d2 = flat_displacement_squared(fn, zeta, band);
      EXPECT_NEAR(d2, exact_displacement_squared(psd, fn, zeta), 1e-9 * d2) << "fn " << fn << " Q " << q;
      const ExactRow row = exact_response_spectrum(psd, {fn}, zeta).front();
      EXPECT_NEAR(std::sqrt(r2), row.response_grms, 1e-9 * std::sqrt(r2));
      const double inch = std::sqrt(d2) * G_IN_PER_S2 / (TWO_PI * TWO_PI);
      EXPECT_NEAR(inch, row.relative_displacement_in, 1e-9 * inch);
    }
  }
}

// The engine against the slow adaptive reference at every natural frequency
// of kolmaren's sweep, for Q from 1 to 200: natural frequencies far below
// the first breakpoint, narrow peaks beside breakpoints and at the band's
// ends, PSDs reaching 10 kHz, steep slopes and many breakpoints.
TEST(ExactResponse, AgreesWithTheSlowReferenceAtEveryNaturalFrequency) {
  const std::vector<std::vector<PsdBreakpoint>> psds = {
      {{20, 0.026}, {50, 0.16}, {800, 0.16}, {2000, 0.026}},      // a qualification level
      {{20, 0.01}, {10000, 0.01}},                                // flat to 10 kHz
      {{60, 0.002}, {63, 0.5}, {70, 0.5}, {74, 0.001}, {9000, 0.3}, {10000, 0.001}},  // steep
      {{10, 1e-4}, {12, 0.02}, {45, 0.003}, {150, 0.05}, {151, 0.001}, {3000, 0.02}},
  };
  const std::vector<double> fn = natural_frequencies();
  for (const auto& breakpoints : psds) {
    const LogLogPsd psd(breakpoints);
    for (const double q : {EXACT_Q_MIN, 3.0, 10.0, 50.0, EXACT_Q_MAX}) {
      const double zeta = 1.0 / (2.0 * q);
      const std::vector<ExactRow> rows = exact_response_spectrum(psd, fn, zeta);
      double worst = 0.0;
      for (std::size_t r = 0; r < fn.size(); ++r) {
        const double reference = std::sqrt(testing::reference_response_squared(psd, fn[r], zeta));
        const double reference_disp = std::sqrt(testing::reference_displacement_squared(psd, fn[r], zeta)) *
                                      G_IN_PER_S2 / (TWO_PI * TWO_PI);
        worst = std::max({worst, std::fabs(rows[r].response_grms / reference - 1.0),
                          std::fabs(rows[r].relative_displacement_in / reference_disp - 1.0)});
      }
      EXPECT_LT(worst, 1e-8) << "Q " << q << ", PSD from " << breakpoints.front().freq_hz << " Hz";
    }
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

// The one fatigue value, computed in kolmaren's sub-steps, is the closed form
// fn T C_b sqrt(pi / 2) R^b in one expression to within a few units in the
// last place, for kolmaren's two exponents and for the Rayleigh constants of
// the exponents a record or a mission may ask for.
TEST(FatigueValue, IsTheClosedForm) {
  for (const double b : {4.0, 6.4, 3.0, 5.0, 8.0}) {
    for (const double r : {0.05, 1.0, 7.3}) {
      const double closed = 123.4 * 3600.0 * fatigue_constant(b) * std::sqrt(PI / 2.0) * std::pow(r, b);
      EXPECT_NEAR(closed, fatigue_value(123.4, 3600.0, b, r), 1e-14 * closed) << "b " << b << " R " << r;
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
