// The deviation of real kolmaren runs from the exact response, for the
// published profiles the README's table lists, and the rule of thumb that
// kolmaren-plot shades by, checked against those measurements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/accuracy/deviation.h"
#include "results/grid_accuracy.h"
#include "results/two_columns.h"
#include "spectrum/analysis.h"
#include "tools/accuracy/run_input.h"
#include "tools/accuracy/tests/kolmaren_runs.h"

namespace kolmaren::accuracy {
namespace {

using testing::RunDir;
using testing::run_kolmaren;
constexpr double PI = std::numbers::pi;
using results::FLAGGED_DEVIATION_PERCENT;
using results::may_be_inaccurate;

struct Profile {
  const char* name;
  const char* breakpoints;  // the input file's text
};

const Profile FLAT = {"flat 0.04 G^2/Hz, 20-2000 Hz", "20 0.04\n2000 0.04\n"};
const Profile NAVMAT = {"NAVMAT P-9492", "20 0.01\n80 0.04\n350 0.04\n2000 0.007\n"};
const Profile MIL_STD_810 = {"MIL-STD-810 general minimum integrity", "20 0.04\n1000 0.04\n2000 0.01\n"};

struct Measured {
  RunInput run;
  std::vector<Deviation> rows;
};

Measured measure(const Profile& profile, int q) {
  const RunDir dir;
  Measured m;
  if (!run_kolmaren(dir.path(), {profile.breakpoints, q})) {
    ADD_FAILURE() << "kolmaren did not run for " << profile.name << ", Q " << q;
    return m;
  }
  m.run = read_run_input(dir.path().string(), q);
  EXPECT_EQ("", m.run.problem);
  if (m.run.problem.empty()) m.rows = deviations(LogLogPsd(m.run.breakpoints), 1.0 / (2.0 * q), m.run.rows);
  EXPECT_EQ(264u, m.rows.size());
  return m;
}

struct Span {
  double lowest = INFINITY;
  double highest = -INFINITY;
};

// Lowest and highest deviation of the rows with from < fn <= to.
Span span(const std::vector<Deviation>& rows, double from, double to) {
  Span s;
  for (const Deviation& row : rows) {
    if (row.fn_hz > from && row.fn_hz <= to) {
      s.lowest = std::min(s.lowest, row.percent);
      s.highest = std::max(s.highest, row.percent);
    }
  }
  return s;
}

const Deviation& row_near(const std::vector<Deviation>& rows, double fn) {
  return *std::min_element(rows.begin(), rows.end(), [fn](const Deviation& a, const Deviation& b) {
    return std::fabs(a.fn_hz - fn) < std::fabs(b.fn_hz - fn);
  });
}

// Flat 0.04 G^2/Hz from 20 to 2000 Hz at Q = 10: mid-band within 0.5 %, up
// to 8 % just above the first breakpoint, about 20 % over just below it; just
// above the last breakpoint a drop of a few tenths of a per cent.
TEST(MeasuredAccuracy, FlatAtQ10) {
  const Measured m = measure(FLAT, 10);
  const Span mid = span(m.rows, 60.0, 1000.0);
  EXPECT_GT(mid.lowest, -0.5);
  EXPECT_LT(mid.highest, 0.5);
  const Span low = span(m.rows, 20.0, 60.0);
  EXPECT_NEAR(8.1, low.highest, 0.1);
  EXPECT_GT(low.lowest, 0.0);
  EXPECT_NEAR(22.0, row_near(m.rows, 19.43).percent, 0.1);
  EXPECT_NEAR(-0.16, row_near(m.rows, 2031.87).percent, 0.01);
}

// At Q = 50 the half-power bandwidth fn / Q is below the 1 Hz step up to
// 50 Hz: the sum swings from -22 % to +19 % between 20 and 60 Hz.
TEST(MeasuredAccuracy, FlatAtQ50) {
  const Measured m = measure(FLAT, 50);
  const Span low = span(m.rows, 20.0, 60.0);
  EXPECT_NEAR(-22.4, low.lowest, 0.1);
  EXPECT_NEAR(19.4, low.highest, 0.1);
  EXPECT_NEAR(86.6, row_near(m.rows, 20.0).percent, 0.1);
  EXPECT_NEAR(-0.59, row_near(m.rows, 2031.87).percent, 0.01);
  const Span mid = span(m.rows, 100.0, 1000.0);
  EXPECT_GT(mid.lowest, -0.5);
  EXPECT_LT(mid.highest, 0.5);
}

// Every row that is measured off by more than 2 % is one the rule shades,
// and the rule leaves the well-resolved middle of the band alone.
TEST(RuleOfThumb, ShadesEveryRowMeasuredOffByMoreThanTwoPerCent) {
  const struct {
    const Profile& profile;
    int q;
  } cases[] = {{FLAT, 10}, {FLAT, 50}, {NAVMAT, 10}, {NAVMAT, 25}, {MIL_STD_810, 50}};
  for (const auto& c : cases) {
    const Measured m = measure(c.profile, c.q);
    if (m.rows.empty()) continue;
    const double first = m.run.breakpoints.front().freq_hz;
    const double last = m.run.breakpoints.back().freq_hz;
    int shaded = 0;
    int off = 0;
    for (const Deviation& row : m.rows) {
      const bool flagged = may_be_inaccurate(row.fn_hz, c.q, first, last);
      shaded += flagged;
      off += std::fabs(row.percent) > FLAGGED_DEVIATION_PERCENT;
      if (std::fabs(row.percent) > FLAGGED_DEVIATION_PERCENT) {
        EXPECT_TRUE(flagged) << c.profile.name << ", Q " << c.q << ": " << row.fn_hz << " Hz is off by "
                             << row.percent << " %";
      }
      if (row.fn_hz > 100.0 && row.fn_hz < 1000.0) {
        EXPECT_FALSE(flagged) << c.profile.name << ", Q " << c.q << ": " << row.fn_hz << " Hz is off by "
                              << row.percent << " %";
      }
    }
    // Not a blanket: at most twice as many rows shaded as are off.
    EXPECT_LE(shaded, 2 * off) << c.profile.name << ", Q " << c.q;
  }
}

// The relative displacement sums the same 1 Hz grid (its first term halved):
// the rule shades every natural frequency where rd_vrs.txt is off by more
// than 2 % from its exact integral too.
TEST(RuleOfThumb, CoversTheRelativeDisplacementToo) {
  const struct {
    const Profile& profile;
    int q;
  } cases[] = {{FLAT, 10}, {FLAT, 50}, {NAVMAT, 25}};
  // rd_vrs.txt holds the square root times G_IN_PER_S2 / (2 pi)^2.
  const double inch_per_g_hz2 = G_IN_PER_S2 / (4.0 * PI * PI);
  for (const auto& c : cases) {
    const RunDir dir;
    ASSERT_TRUE(run_kolmaren(dir.path(), {c.profile.breakpoints, c.q}));
    const results::TwoColumnFile rd = results::read_two_columns(dir.path() / "rd_vrs.txt", "rd_vrs.txt");
    ASSERT_TRUE(rd.columns);
    const LogLogPsd psd(read_run_input(dir.path().string(), c.q).breakpoints);
    int off = 0;
    for (const results::ColumnLine& row : rd.columns->lines) {
      const double exact = std::sqrt(spectrum::exact_displacement_squared(psd, row.x, 1.0 / (2.0 * c.q))) * inch_per_g_hz2;
      const double percent = 100.0 * (row.y - exact) / exact;
      if (std::fabs(percent) <= FLAGGED_DEVIATION_PERCENT) continue;
      ++off;
      EXPECT_TRUE(may_be_inaccurate(row.x, c.q, psd.first_hz(), psd.last_hz()))
          << c.profile.name << ", Q " << c.q << ": " << row.x << " Hz is off by " << percent << " %";
    }
    EXPECT_GT(off, 0) << c.profile.name << ", Q " << c.q;
  }
}

// Without a finite positive Q or a band the rule vouches for nothing.
TEST(RuleOfThumb, NoQOrNoBandVouchesForNothing) {
  const struct {
    double q;
    double first;
    double last;
  } cases[] = {{0.0, 20, 2000}, {-10.0, 20, 2000}, {NAN, 20, 2000}, {INFINITY, 20, 2000},
               {10.0, 2000, 20}, {10.0, 20, 20},   {10.0, NAN, 2000}};
  for (const auto& c : cases) {
    EXPECT_TRUE(may_be_inaccurate(500.0, c.q, c.first, c.last)) << c.q << ", " << c.first << "-" << c.last;
  }
  EXPECT_FALSE(may_be_inaccurate(500.0, 10.0, 20.0, 2000.0));
}

}  // namespace
}  // namespace kolmaren::accuracy
