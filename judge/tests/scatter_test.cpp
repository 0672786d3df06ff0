// A margin against a record's own scatter: the margin's interval from the
// records' intervals, by hand figures.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "judge/scatter.h"

namespace kolmaren::judge {
namespace {

// A record with one row at 100 Hz: a peak of 10 G between 5 and 20 G
// (6.0206 dB below, 6.0206 dB above), and at b = 4 a fatigue value whose
// interval is +/- 1 dB.
results::RecordConfidence record(double peak_low, double half_width_db) {
  results::RecordConfidence c;
  c.exponents = {4};
  c.rows.push_back({100, 10, peak_low, 20, {{1, 0.5, 2, half_width_db}}});
  return c;
}

TEST(MarginScatter, FromEitherSideOrBoth) {
  const results::RecordConfidence wide = record(5, 1);
  const results::RecordConfidence narrow = record(8, 2);  // 1.9382 dB below
  const double six = 20 * std::log10(2.0);
  struct Case {
    const results::RecordConfidence* field;
    const results::RecordConfidence* test;
    double ers_below, ers_above, fatigue;
  };
  const std::vector<Case> cases = {
      // A field higher than measured lowers the margin: by its distance above.
      {&wide, nullptr, six, six, 1},
      {&narrow, nullptr, six, 20 * std::log10(10.0 / 8), 2},
      // A test lower than measured lowers it: by its distance below.
      {nullptr, &narrow, 20 * std::log10(10.0 / 8), six, 2},
      // Both: in quadrature, side by side.
      {&wide, &narrow, std::hypot(six, 20 * std::log10(10.0 / 8)), std::hypot(six, six), std::hypot(1.0, 2.0)},
  };
  for (const Case& c : cases) {
    const std::optional<MarginScatter> ers = ers_scatter(100, c.field, c.test);
    ASSERT_TRUE(ers);
    EXPECT_NEAR(ers->below_db, c.ers_below, 1e-9);
    EXPECT_NEAR(ers->above_db, c.ers_above, 1e-9);
    const std::optional<MarginScatter> fatigue = fatigue_scatter(100, 4, c.field, c.test);
    ASSERT_TRUE(fatigue);
    EXPECT_NEAR(fatigue->below_db, c.fatigue, 1e-9);
    EXPECT_NEAR(fatigue->above_db, c.fatigue, 1e-9);
  }
  // No row there, no such exponent, no interval, or no record: none.
  EXPECT_FALSE(ers_scatter(120, &wide, nullptr));
  EXPECT_FALSE(fatigue_scatter(100, 6.4, &wide, nullptr));
  EXPECT_FALSE(ers_scatter(100, nullptr, nullptr));
  const results::RecordConfidence unsure = record(5, std::nan(""));
  EXPECT_FALSE(fatigue_scatter(100, 4, &wide, &unsure));
}

TEST(MarginScatter, HoldsTheRequiredMarginOrNot) {
  const MarginScatter s{1.0, 2.0};
  struct Case { double margin, required; bool holds; };
  for (const Case& c : std::vector<Case>{{0.5, 0, true}, {1.0, 0, true}, {1.1, 0, false}, {-2.0, 0, true},
                                         {-2.1, 0, false}, {3.5, 3, true}}) {
    EXPECT_EQ(s.holds(c.margin, c.required), c.holds) << c.margin << " " << c.required;
  }
}

}  // namespace
}  // namespace kolmaren::judge
