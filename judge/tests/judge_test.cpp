// The judge on spectra made by hand: the requirement's formulas against
// their closed forms, the envelope of measurements, and the verdict of a
// test that is the field scaled by a known factor.
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "judge/environment.h"
#include "judge/requirement.h"
#include "judge/verdict.h"

namespace {

using namespace kolmaren;

// A field of flat spectra over five natural frequencies, 10 to 50 Hz, for
// an hour at Q 10: R = 2 GRMS, its extreme R sqrt(2 ln(fn T)), and fatigue
// values of exponents 4 and 6.4 from the narrow-band closed form
// x = C sqrt(pi / 2) fn T R^b with C 8 and 15.
constexpr double SECONDS = 3600.0;
constexpr double C4 = 8.0;
constexpr double C64 = 15.0;

double closed_form_fatigue(double fn, double seconds, double b, double r) {
  const double c = b == 4.0 ? C4 : C64;
  return c * std::sqrt(std::numbers::pi / 2.0) * fn * seconds * std::pow(r, b);
}

results::ResponseSpectra flat(double response, double seconds) {
  results::ResponseSpectra s;
  s.q = 10.0;
  s.duration_s = seconds;
  s.fn_hz = {10.0, 20.0, 30.0, 40.0, 50.0};
  s.origin = "flat";
  for (const double fn : s.fn_hz) {
    s.response_grms.push_back(response);
    s.relative_displacement_in.push_back(response / (fn * fn));
    s.extreme_response_grms.push_back(response * std::sqrt(2.0 * std::log(fn * seconds)));
  }
  for (const double b : {4.0, 6.4}) {
    results::FatigueSpectrum f{b, {}};
    for (const double fn : s.fn_hz) f.values.push_back(closed_form_fatigue(fn, seconds, b, response));
    s.fatigue.push_back(f);
  }
  return s;
}

TEST(Requirement, FatigueMarginAndValueAgreeWithTheLifeFactorsEquivalentLevel) {
  const struct {
    double margin_db, life_factor, exponent, expected_db;
  } rows[] = {
      {0.0, 1.0, 4.0, 0.0},
      {3.0, 1.0, 6.4, 3.0},
      {0.0, 10.0, 4.0, 5.0},          // 20/4 dB per decade of lives
      {1.5, 4.0, 6.4, 1.5 + 20.0 / 6.4 * std::log10(4.0)},
      {-2.0, 0.5, 4.0, -2.0 - 5.0 * std::log10(2.0)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected_db);
    judge::Requirement r;
    r.margin_db = row.margin_db;
    r.life_factor = row.life_factor;
    EXPECT_NEAR(r.fatigue_db(row.exponent), row.expected_db, 1e-12);
    // A test doing exactly the required fatigue value has exactly the
    // required fatigue margin, (20 / b) log10 of the ratio.
    const double field = 123.0;
    const double margin = 20.0 / row.exponent * std::log10(r.required_fatigue(field, row.exponent) / field);
    EXPECT_NEAR(margin, row.expected_db, 1e-12);
    EXPECT_NEAR(20.0 * std::log10(r.required_amplitude(field) / field), row.margin_db, 1e-12);
  }
}

TEST(Requirement, TheBandIsClosedAndOpenEndsJudgeEverything) {
  judge::Requirement r;
  EXPECT_TRUE(r.in_band(0.5));
  r.band_low_hz = 20.0;
  r.band_high_hz = 40.0;
  for (const auto& [fn, in] : std::vector<std::pair<double, bool>>{{19.99, false}, {20.0, true}, {40.0, true}, {40.01, false}}) {
    EXPECT_EQ(r.in_band(fn), in) << fn;
  }
}

TEST(Demand, TheResponseAskedForIsTheLargestOfWhatEachMetricAsks) {
  // A 60 s test for an hour's field with a margin and a life factor: by
  // the closed form the fatigue of exponent b asks for
  // R = R_f (L 10^(b M / 20) T_f / T)^(1 / b), the response R_f 10^(M/20),
  // the extreme R_f 10^(M/20) sqrt(ln(fn T_f) / ln(fn T)).
  const double test_seconds = 60.0;
  judge::Requirement r;
  r.margin_db = 1.0;
  r.life_factor = 2.0;
  r.band_low_hz = 15.0;
  const results::ResponseSpectra field = flat(2.0, SECONDS);
  const judge::Demand demand = judge::test_demand(field, test_seconds, r);
  ASSERT_EQ(demand.judged.size(), 5u);
  EXPECT_FALSE(demand.judged[0]);
  EXPECT_EQ(demand.required_r2[0], 0.0);
  for (std::size_t i = 1; i < 5; ++i) {
    const double fn = field.fn_hz[i];
    double expected = 2.0 * std::pow(10.0, 1.0 / 20.0) *
                      std::max(1.0, std::sqrt(std::log(fn * SECONDS) / std::log(fn * test_seconds)));
    std::string driver = "extreme response";
    for (const double b : {4.0, 6.4}) {
      const double for_b = 2.0 * std::pow(2.0 * std::pow(10.0, b / 20.0) * SECONDS / test_seconds, 1.0 / b);
      if (for_b > expected) expected = for_b, driver = b == 4.0 ? "fatigue b=4" : "fatigue b=6.4";
    }
    EXPECT_NEAR(std::sqrt(demand.required_r2[i]) / expected, 1.0, 1e-12) << fn;
    EXPECT_EQ(demand.driver[i].metric, driver) << fn;
    EXPECT_NEAR(demand.required_fatigue[1][i] / (2.0 * std::pow(10.0, 6.4 / 20.0) * field.fatigue[1].values[i]), 1.0,
                1e-12);
  }
}

TEST(Demand, AFatigueValueNotKnownLeavesTheRowUnknown) {
  results::ResponseSpectra field = flat(2.0, SECONDS);
  field.fatigue[0].values[2] = NAN;
  const judge::Demand demand = judge::test_demand(field, 60.0, {});
  EXPECT_TRUE(std::isnan(demand.required_r2[2]));
  EXPECT_FALSE(std::isnan(demand.required_r2[1]));
}

TEST(Envelope, EachMetricTakesTheLargestMeasurementRowByRow) {
  results::ResponseSpectra low = flat(1.0, 600.0);
  results::ResponseSpectra high = flat(3.0, 60.0);
  low.response_grms[4] = 5.0;  // the low one leads in one row
  const results::ResponseSpectra e = judge::envelope({low, high}, "fields");
  EXPECT_EQ(e.origin, "fields");
  EXPECT_EQ(e.duration_s, 600.0);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(e.response_grms[i], i == 4 ? 5.0 : 3.0);
    EXPECT_EQ(*e.extreme_response_grms[i], std::max(*low.extreme_response_grms[i], *high.extreme_response_grms[i]));
    for (std::size_t j = 0; j < 2; ++j) {
      EXPECT_EQ(e.fatigue[j].values[i], std::max(low.fatigue[j].values[i], high.fatigue[j].values[i]));
    }
  }
}

TEST(Verdict, ATestThatIsTheFieldScaledHasThatMarginInEveryMetric) {
  // The test's response k times the field's at the same duration: every
  // margin is 20 log10 k dB, the fatigue's too ((20 / b) log10 k^b).
  const struct {
    double k;
    double margin_db;
    double life_factor;
    bool covered;
  } rows[] = {
      {1.0, 0.0, 1.0, true},
      {std::pow(10.0, 3.01 / 20.0), 3.0, 1.0, true},
      {std::pow(10.0, 2.9 / 20.0), 3.0, 1.0, false},
      // 2 dB of margin leaves 2 - 5 log10 2 = 0.49 dB at b 4 for a life factor of 2
      {std::pow(10.0, 2.0 / 20.0), 0.0, 2.0, true},
      {std::pow(10.0, 2.0 / 20.0), 0.0, 3.0, false},  // b 4 asks 2.39 dB
  };
  const results::ResponseSpectra field = flat(2.0, SECONDS);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.k);
    results::ResponseSpectra test = flat(2.0 * row.k, SECONDS);
    judge::Requirement r;
    r.margin_db = row.margin_db;
    r.life_factor = row.life_factor;
    const Expected<judge::Comparison> c = judge::judge(field, test, r);
    ASSERT_TRUE(c) << c.reason();
    EXPECT_EQ(c->covered, row.covered);
    EXPECT_EQ(c->exit_status(), row.covered ? judge::EXIT_COVERED : judge::EXIT_NOT_COVERED);
    EXPECT_EQ(c->judged_rows, 5);
    for (const judge::Smallest& s : c->smallest) {
      ASSERT_TRUE(s.db) << s.metric;
      EXPECT_NEAR(*s.db, 20.0 * std::log10(row.k), 1e-9) << s.metric;
    }
    EXPECT_NEAR(c->smallest_of("fatigue b=4")->required_db, r.fatigue_db(4.0), 1e-12);
    EXPECT_EQ(c->short_of.empty(), row.covered);
  }
}

TEST(Verdict, ShortRangesOverTestAndTheLargestExcessAreWhereTheRowsAre) {
  const results::ResponseSpectra field = flat(2.0, SECONDS);
  results::ResponseSpectra test = flat(2.0, SECONDS);
  // Rows 2 and 3 short by half, row 5 four times the field (+12 dB).
  for (std::size_t i : {1u, 2u}) test.response_grms[i] = 1.0, *test.extreme_response_grms[i] /= 2.0;
  test.response_grms[4] = 8.0;
  *test.extreme_response_grms[4] *= 4.0;
  const Expected<judge::Comparison> c = judge::judge(field, test, {});
  ASSERT_TRUE(c);
  ASSERT_EQ(c->short_of.size(), 1u);
  EXPECT_EQ(c->short_of[0].low_hz, 20.0);
  EXPECT_EQ(c->short_of[0].high_hz, 30.0);
  ASSERT_EQ(c->overtest.size(), 1u);
  EXPECT_EQ(c->overtest[0].low_hz, 50.0);
  ASSERT_TRUE(c->largest_ers_excess);
  EXPECT_NEAR(c->largest_ers_excess->db, 20.0 * std::log10(4.0), 1e-9);
  EXPECT_EQ(c->largest_ers_excess->fn_hz, 50.0);
  EXPECT_FALSE(c->covered);
}

TEST(Verdict, GridBoundsThatCouldUndoAMarginLeaveItDoubtful) {
  const results::ResponseSpectra field = flat(2.0, SECONDS);
  const results::ResponseSpectra test = flat(2.0 * std::pow(10.0, 0.1 / 20.0), SECONDS);  // +0.1 dB
  judge::GridBounds grid;
  grid.field_error.assign(5, 0.0);
  grid.test_error.assign(5, 0.0);
  grid.flagged.assign(5, false);
  grid.test_error[3] = 0.02;  // -0.18 dB at worst
  grid.flagged[3] = true;
  const Expected<judge::Comparison> c = judge::judge(field, test, {}, grid);
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->covered);
  ASSERT_EQ(c->doubtful.size(), 1u);
  EXPECT_EQ(c->doubtful[0].low_hz, 40.0);
  EXPECT_TRUE(c->short_of.empty());
}

// Flat spectra at kolmaren's natural frequencies from `low` to `high` Hz,
// written as the closed form 5 2^(k / 24) Hz, not the sweep's running product.
results::ResponseSpectra flat_on_the_sweep(double low, double high) {
  results::ResponseSpectra s;
  s.q = 10.0;
  s.duration_s = SECONDS;
  s.origin = "flat";
  for (int k = 0; 5.0 * std::pow(2.0, k / 24.0) <= 10000.0 * (1.0 + 1e-12); ++k) {
    const double fn = 5.0 * std::pow(2.0, k / 24.0);
    if (fn < low || fn > high) continue;
    s.fn_hz.push_back(fn);
    s.response_grms.push_back(2.0);
    s.relative_displacement_in.push_back(2.0 / (fn * fn));
    s.extreme_response_grms.push_back(2.0 * std::sqrt(2.0 * std::log(fn * SECONDS)));
  }
  return s;
}

TEST(Verdict, ABandTheRowsDoNotReachIsJudgedInPartAndNotCovered) {
  // A test equal to its field: covered on every row judged; whether the
  // verdict is whole depends on the rows reaching the band asked. The
  // natural frequencies nearest the ends: 5 2^(111/24) = 123.0 Hz, and
  // 5 2^(183/24) = 980.7 Hz, the last at or below 988 Hz.
  const double last_below_988 = 5.0 * std::pow(2.0, 183.0 / 24.0);
  const double first_above_120 = 5.0 * std::pow(2.0, 111.0 / 24.0);
  const struct {
    const char* what;
    double rows_low, rows_high;
    std::optional<double> band_low, band_high, asked_high;
    bool whole;
    double judged_low, judged_high;
  } cases[] = {
      {"every row, no band", 0.0, 1e9, {}, {}, {}, true, 5.0, 0.0},
      {"every row, 20 to 2000 Hz", 0.0, 1e9, 20.0, 2000.0, {}, true, 20.0, 0.0},
      {"a band beyond the sweep's", 0.0, 1e9, 1.0, 20000.0, {}, true, 5.0, 0.0},
      {"rows to 988 Hz, 20 to 2000 Hz asked", 0.0, 988.0, 20.0, 2000.0, {}, false, 20.0, last_below_988},
      {"rows to 988 Hz, no band", 0.0, 988.0, {}, {}, {}, true, 5.0, last_below_988},
      {"band cut to 988 Hz, 2000 asked", 0.0, 1e9, 20.0, 988.0, 2000.0, false, 20.0, last_below_988},
      {"rows from 120 Hz, 20 to 2000 Hz asked", 120.0, 1e9, 20.0, 2000.0, {}, false, first_above_120, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const results::ResponseSpectra field = flat_on_the_sweep(c.rows_low, c.rows_high);
    judge::Requirement r;
    r.band_low_hz = c.band_low;
    r.band_high_hz = c.band_high;
    r.asked_high_hz = c.asked_high;
    const Expected<judge::Comparison> judged = judge::judge(field, field, r);
    ASSERT_TRUE(judged) << judged.reason();
    EXPECT_TRUE(judged->covered);
    EXPECT_EQ(judged->whole_band, c.whole);
    EXPECT_EQ(judged->exit_status(), c.whole ? judge::EXIT_COVERED : judge::EXIT_NOT_COVERED);
    EXPECT_NEAR(judged->judged.low_hz, c.judged_low, 1e-9 * c.judged_low);
    if (c.judged_high > 0.0 && c.rows_high < 1e9) {
      EXPECT_NEAR(judged->judged.high_hz, c.judged_high, 1e-9 * c.judged_high);
    }
    const std::string text = judge::band_judged_text(*judged);
    EXPECT_EQ(text.empty(), c.whole) << text;
    if (!c.whole) {
      char expected[160];
      std::snprintf(expected, sizeof expected, "judged over %.2f-%.2f Hz only, not the whole band asked, %.2f-%.2f Hz",
                    judged->judged.low_hz, judged->judged.high_hz, c.band_low.value_or(5.0),
                    c.asked_high.value_or(c.band_high.value_or(0.0)));
      EXPECT_EQ(text, expected);
    }
  }
}

TEST(Verdict, NoRowInTheBandOrSpectraOfOtherRowsAreNoVerdict) {
  const results::ResponseSpectra field = flat(2.0, SECONDS);
  judge::Requirement above;
  above.band_low_hz = 100.0;
  EXPECT_EQ(judge::judge(field, field, above).reason(), "no natural frequency lies in the band");
  results::ResponseSpectra shorter = field;
  shorter.fn_hz.pop_back();
  EXPECT_FALSE(judge::judge(field, shorter, {}));
}

}  // namespace
