// The exact response's derivatives by the log levels against central
// differences of the exact response itself, and the sum they must make.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "spectrum/exact_response.h"

namespace kolmaren::spectrum {
namespace {

struct GradientCase {
  const char* name;
  std::vector<PsdBreakpoint> psd;
  double zeta;
};

// Profiles with a steep notch, a falling tail and a band much wider than the
// resonance; natural frequencies below, inside (on and between breakpoints)
// and above the band.
const GradientCase CASES[] = {
    {"four breakpoints, Q 10", {{20, 0.01}, {80, 0.04}, {350, 0.04}, {2000, 0.007}}, 0.05},
    {"a notch, Q 50", {{10, 0.002}, {55, 0.06}, {70, 0.004}, {250, 0.08}, {320, 0.008}, {2000, 0.002}}, 0.01},
    {"two breakpoints, Q 2", {{100, 0.5}, {300, 0.05}}, 0.25},
};
const double NATURAL_FREQUENCIES[] = {5.0, 20.0, 55.0, 62.5, 180.0, 300.0, 1999.0, 5000.0};

// Central difference in ln level: its truncation is about h^2 / 6 of the
// third derivative, and round-off about 1e-16 / h of R^2: both below 1e-8.
constexpr double LN_STEP = 1e-4;

double response_with_level_scaled(const GradientCase& c, std::size_t i, double ln_factor, double fn) {
  std::vector<PsdBreakpoint> psd = c.psd;
  psd[i].level *= std::exp(ln_factor);
  return exact_response_squared(LogLogPsd(psd), fn, c.zeta);
}

TEST(ExactGradient, MatchesCentralDifferencesAndSumsToTheResponse) {
  for (const GradientCase& c : CASES) {
    const std::vector<double> fn(std::begin(NATURAL_FREQUENCIES), std::end(NATURAL_FREQUENCIES));
    const ResponseSquares squares = exact_response_squares(LogLogPsd(c.psd), fn, c.zeta);
    const std::size_t n = c.psd.size();
    ASSERT_EQ(fn.size(), squares.value.size()) << c.name;
    ASSERT_EQ(fn.size() * n, squares.gradient.size()) << c.name;
    for (std::size_t row = 0; row < fn.size(); ++row) {
      const double r2 = exact_response_squared(LogLogPsd(c.psd), fn[row], c.zeta);
      EXPECT_EQ(r2, squares.value[row]) << c.name << " at " << fn[row] << " Hz";
      // Every level times e^h multiplies R^2 by e^h: the derivatives add up to R^2.
      double sum = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        const double g = squares.gradient[row * n + i];
        const double difference = (response_with_level_scaled(c, i, LN_STEP, fn[row]) -
                                   response_with_level_scaled(c, i, -LN_STEP, fn[row])) /
                                  (2.0 * LN_STEP);
        EXPECT_NEAR(difference, g, 1e-7 * r2) << c.name << " at " << fn[row] << " Hz, breakpoint " << i;
        EXPECT_GE(g, 0.0) << c.name;
        sum += g;
      }
      EXPECT_NEAR(r2, sum, 1e-12 * r2) << c.name << " at " << fn[row] << " Hz";
    }
  }
}

}  // namespace
}  // namespace kolmaren::spectrum
