// The response sweep's figures: natural frequencies, acceleration response,
// fatigue value and relative displacement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "spectrum/analysis.h"
#include "spectrum/fatigue.h"
#include "spectrum/sweep.h"

namespace kolmaren {
namespace {

std::string g_digits(double value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}
std::string g5(double value) { return g_digits(value, 5); }

// The analysis of a two-breakpoint PSD with the given damping ratio,
// duration and fatigue menu answer.
std::unique_ptr<Analysis> swept(double f0, double level0, double f1, double level1,
                                double zeta, double duration, int fatigue_choice) {
  auto bp = std::make_unique<BreakpointTable>();
  *bp = {};
  bp->freq[0] = f0;
  bp->level[0] = level0;
  bp->freq[1] = f1;
  bp->level[1] = level1;
  bp->n = 2;
  AnalysisParameters params{};
  set_fatigue_choice(params, fatigue_choice);
  set_damping(params, DAMPING_RATIO_FORMAT, zeta);
  params.duration = duration;
  auto out = std::make_unique<Analysis>();
  analyse_psd(*bp, params, *out);
  return out;
}

TEST(Sweep, NaturalFrequencies) {
  double fn[SWEEP_MAX_ROWS];
  ASSERT_EQ(264, natural_frequencies(fn));
  const std::pair<int, const char*> expected[] = {
      {0, "5.000000"},   {1, "5.146511"},      {2, "5.297315"},   {24, "10.000000"},
      {48, "20.000000"}, {262, "9665.272962"}, {263, "9948.487077"}};
  for (const auto& [row, text] : expected) {
    char out[32];
    std::snprintf(out, sizeof out, "%lf", fn[row]);
    EXPECT_EQ(text, std::string(out)) << "row " << row;
  }
  // A running product of the multiplier 2^(1/24) = 1.029302236643492.
  EXPECT_EQ(5.0 * 1.029302236643492, fn[1]);
}

TEST(Sweep, FlatInputFrom20To200Hz) {
  auto four = swept(20, 0.04, 200, 0.04, 0.05, 60, FATIGUE_CHOICE_EXPONENT_4);
  auto six = swept(20, 0.04, 200, 0.04, 0.05, 60, 2);
  const SweepResults& r = four->sweep;
  ASSERT_EQ(180, four->grid.count);
  EXPECT_EQ("0.041257", g5(r.response[0]));
  EXPECT_EQ("0.12377", g5(r.three_sigma[0]));
  EXPECT_EQ("0.01313", g_digits(r.relative_disp[0], 4));
  EXPECT_EQ("100.79", g5(r.fn[104]));
  EXPECT_EQ("7.9305", g5(r.response[104]));
  EXPECT_EQ("23.792", g5(r.three_sigma[104]));
  EXPECT_EQ("2.3985e+08", g5(r.fatigue[104]));
  EXPECT_EQ("2.8462e+11", g5(six->sweep.fatigue[104]));
  EXPECT_EQ("2.6837", g5(r.response[263]));
  EXPECT_GT(r.response[263], std::sqrt(0.04 * 180.0)) << "tends to the overall value from above";
}

TEST(Sweep, SingleGridPoint) {
  auto result = swept(10, 0.01, 11.5, 0.01, 0.05, 60, 1);
  ASSERT_EQ(1, result->grid.count);
  // Full term in the acceleration sum, half term in the displacement sum.
  EXPECT_EQ(std::sqrt(0.01 * 1.04 / 9.04), result->sweep.response[0]);
  EXPECT_EQ("0.009198", g_digits(result->sweep.relative_disp[0], 4));
  EXPECT_EQ("0.1", g5(result->sweep.response[263]));
}

TEST(Sweep, EmptyGridStillWritesEveryRow) {
  auto result = swept(10, 0.01, 10.5, 0.01, 0.05, 60, 1);
  ASSERT_EQ(0, result->grid.count);
  ASSERT_EQ(264, result->sweep.rows);
  for (int r = 0; r < result->sweep.rows; ++r) {
    EXPECT_EQ(0.0, result->sweep.response[r]);
    EXPECT_EQ(0.0, result->sweep.three_sigma[r]);
    EXPECT_EQ(0.0, result->sweep.relative_disp[r]);
    EXPECT_TRUE(std::isnan(result->sweep.fatigue[r])) << "the sub-steps, not the closed form";
  }
}

TEST(Sweep, ZeroDurationGivesZeroFatigue) {
  auto result = swept(20, 0.04, 200, 0.04, 0.05, 0.0, 1);
  for (int r = 0; r < result->sweep.rows; ++r) EXPECT_EQ(0.0, result->sweep.fatigue[r]);
}

TEST(Sweep, ZeroDampingOnANaturalFrequency) {
  auto result = swept(5, 0.04, 200, 0.04, 0.0, 60, 1);
  EXPECT_TRUE(std::isinf(result->sweep.response[0]));
  EXPECT_TRUE(std::isinf(result->sweep.three_sigma[0]));
  EXPECT_TRUE(std::isnan(result->sweep.fatigue[0]));
  EXPECT_TRUE(std::isfinite(result->sweep.response[1]));
}

// For R > 0 the fatigue value is C sqrt(pi / 2) fn T R^b; with C = 8 and
// b = 4 that is 10.026513 fn T R^4. The figures are worked by hand from
// that form (to 30 digits), independently of the sub-steps that compute it.
TEST(Sweep, FatigueValueForPositiveResponse) {
  struct Case {
    double response;
    double fn;
    double duration;
    int choice;
    double expected;
    const char* form;
  } cases[] = {
      {1.0, 10.0, 60.0, 1, 6015.9078591144012, "8 sqrt(pi/2) 600"},
      {2.0, 10.0, 1.0, 1, 1604.2420957638403, "8 sqrt(pi/2) 10 2^4"},
      {2.0, 10.0, 1.0, 2, 69780.646138358617, "65.93 sqrt(pi/2) 10 2^6.4"},
  };
  for (const Case& c : cases) {
    AnalysisParameters params{};
    set_fatigue_choice(params, c.choice);
    const double value = spectrum::fatigue_value(c.fn, c.duration, params.fatigue_exponent, c.response);
    EXPECT_NEAR(c.expected, value, c.expected * 1e-14) << c.form;
  }
}

}  // namespace
}  // namespace kolmaren
