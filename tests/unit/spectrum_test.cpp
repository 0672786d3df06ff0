// Numerical stages on their own: slopes and overall RMS, the uniform grid,
// velocity and displacement, damping and the fatigue menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "spectrum/analysis.h"

namespace kolmaren {
namespace {

using Breakpoints = std::initializer_list<std::pair<double, double>>;

// Tables are fixed storage of tens of kilobytes: on the heap, not the stack.
std::unique_ptr<BreakpointTable> table_with(Breakpoints points) {
  auto bp = std::make_unique<BreakpointTable>();
  *bp = {};
  // Pairs are copied in the order given, with no sorting or checks, so cases can hand zero, NaN,
  // negative, repeated or descending frequencies to the code exactly as entered.
  for (const auto& [freq, level] : points) {
    bp->freq[bp->n] = freq;
    bp->level[bp->n] = level;
    ++bp->n;
  }
  return bp;
}

// Everything the numerical stages make of the breakpoints, with 5 % damping,
// exponent 4.0 and 60 s.
std::unique_ptr<Analysis> analysed(Breakpoints points) {
  // Value-initialised so every field not set below starts at zero before the three setters fill
  // the duration, the fatigue exponent and constant, and the damping ratio and Q.
  AnalysisParameters params{};
  params.duration = 60.0;
  set_fatigue_choice(params, FATIGUE_CHOICE_EXPONENT_4);
  set_damping(params, DAMPING_RATIO_FORMAT, 0.05);
  auto out = std::make_unique<Analysis>();
  // The table is a temporary whose unique_ptr lives to the end of this full expression, so it
  // stays valid for the whole call; only the Analysis is kept.
  analyse_psd(*table_with(points), params, *out);
  return out;
}

// overall_rms of the acceleration levels with a slope table of its own.
double acceleration_rms(const BreakpointTable& bp) {
  auto slopes = std::make_unique<SlopeTable>();
  // The level array is passed apart from the table; here it is the table's own levels. The slope
  // table is fresh for each call and is dropped with its figures.
  return overall_rms(bp, bp.level, *slopes);
}

std::string six_decimals(double value) {
  char text[64];
  // Fixed six decimals turn a figure into text, so expected values compare exactly after rounding
  // and differences below 5e-7 do not count.
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

// In log-log terms the slopes are log10(0.04/0.01)/log10(80/20) = 1, then 0, then
// log10(0.007/0.04)/log10(2000/350) = -1, so the profile has one segment of each kind.
const Breakpoints FOUR_POINT_PROFILE = {{20, 0.01}, {80, 0.04}, {350, 0.04}, {2000, 0.007}};

// Worked figures: the flat case is sqrt(0.04 x 1980) = 8.899438. At 0 Hz the floor makes the span
// 100 - 0.0001, so the figure is sqrt(0.04 x 99.9999) = 1.999999.
TEST(OverallRms, FiguresOfKnownProfiles) {
  struct Case {
    const char* what;
    Breakpoints points;
    const char* grms;
  } cases[] = {
      {"flat 0.04 from 20 to 2000 Hz", {{20, 0.04}, {2000, 0.04}}, "8.899438"},
      {"slopes 1, 0 and -1", FOUR_POINT_PROFILE, "6.058182"},
      {"first breakpoint at 0 Hz is raised to the floor", {{0, 0.04}, {100, 0.04}}, "1.999999"},
      // Raised first, the second 0 Hz would make the first slope 0/0; as
      // entered it is log10(1) / log10(0 / 0.0001) = -0, and the area of
      // that segment, from 0.0001 to 0.0001 Hz once raised, is 0.
      {"two breakpoints at 0 Hz: the first slope sees the second as entered",
       {{0, 0.04}, {0, 0.04}, {100, 0.04}}, "1.999999"},
      {"zero level at the right end", {{20, 0.04}, {100, 0.0}}, "0.000000"},
      {"zero level at the left end", {{20, 0.0}, {100, 0.04}}, "0.000000"},
      {"single breakpoint", {{20, 0.04}}, "0.000000"},
      {"no breakpoint", {}, "0.000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.grms, six_decimals(acceleration_rms(*table_with(c.points)))) << c.what;
  }
}

// Breakpoints of any count (a measured PSD, a mission phase's file): the
// table's figure, bit for bit, where the table holds them, and beyond it a
// flat 0.01 G^2/Hz over 5000 Hz gives sqrt(0.01 x 5000) GRMS.
TEST(OverallRms, AnyCountOfBreakpointsGivesTheTablesFigure) {
  const Breakpoints profiles[] = {{{20, 0.04}, {2000, 0.04}},
                                  FOUR_POINT_PROFILE,
                                  {{0, 0.04}, {0, 0.04}, {100, 0.04}},
                                  {{20, 0.01}, {200, 0.001}},  // slope -1: the logarithmic area
                                  {{20, 0.04}}};
  for (const Breakpoints& points : profiles) {
    std::vector<double> freq, level;
    for (const auto& [f, p] : points) {
      freq.push_back(f);
      level.push_back(p);
    }
    // The fixed-table routine and the vector overload must agree. memcmp compares bytes, so even 0
    // against -0 counts as a difference where EXPECT_EQ would not.
    const double table = acceleration_rms(*table_with(points));
    const double any = overall_rms(freq, level);
    EXPECT_EQ(std::memcmp(&table, &any, sizeof table), 0) << table << " vs " << any;
  }
  std::vector<double> freq, level;
  // 5001 points from 20 to 5020 Hz span 5000 Hz. The tolerance is relative to sqrt(50) = 7.071.
  for (int i = 0; i <= 5000; ++i) {
    freq.push_back(20.0 + i);
    level.push_back(0.01);
  }
  EXPECT_NEAR(overall_rms(freq, level), std::sqrt(0.01 * 5000.0), 1e-12 * std::sqrt(50.0));
}

TEST(OverallRms, UndefinedSegmentsGiveNotANumber) {
  struct Case {
    const char* what;
    Breakpoints points;
  } cases[] = {
      {"zero levels at both ends", {{20, 0.0}, {100, 0.0}}},
      {"repeated frequency, equal levels", {{20, 0.04}, {20, 0.04}, {100, 0.04}}},
      {"descending frequencies, negative area", {{100, 0.04}, {20, 0.04}}},
  };
  // Each case yields an undefined number: log10(0/0) for the zero levels, log10(1)/log10(1) for
  // the repeated frequency, or the square root of a negative area.
  for (const Case& c : cases) {
    EXPECT_TRUE(std::isnan(acceleration_rms(*table_with(c.points)))) << c.what;
  }
}

TEST(OverallRms, RepeatedFrequencyWithDifferentLevelsAddsNothing) {
  auto bp = table_with({{20, 0.04}, {20, 0.08}, {100, 0.08}});
  auto slopes = std::make_unique<SlopeTable>();
  const double grms = overall_rms(*bp, bp->level, *slopes);
  // A rise from 0.04 to 0.08 at one frequency gives log10(2)/0 = +inf. That segment adds nothing,
  // which leaves 0.08 over 20 to 100 Hz, or sqrt(6.4) = 2.5298.
  EXPECT_TRUE(std::isinf(slopes->s[0]));
  EXPECT_DOUBLE_EQ(std::sqrt(0.08 * 80), grms);
}

TEST(OverallRms, SlopesAndTheirTableAfterEveryCall) {
  auto bp = table_with(FOUR_POINT_PROFILE);
  auto slopes = std::make_unique<SlopeTable>();
  slopes->s[3] = 99.0;  // stale entries must be cleared
  overall_rms(*bp, bp->level, *slopes);
  EXPECT_EQ("1.000000", six_decimals(slopes->s[0]));
  EXPECT_EQ("0.000000", six_decimals(slopes->s[1]));
  EXPECT_EQ("-1.000000", six_decimals(slopes->s[2]));
  // Four points make three segments, so every entry from index 3 on must read 0. This shows that
  // the call overwrote the 99 planted before it.
  for (int i = 3; i < MAX_POINTS; ++i) ASSERT_EQ(0.0, slopes->s[i]) << "entry " << i;
  // The figures agree with 10 log10(2) x slope: slope 1 gives 3.0103 dB per octave and slope -1
  // gives its negative.
  EXPECT_EQ("3.010300", six_decimals(slope_db_per_octave(slopes->s[0])));
  EXPECT_EQ("-3.010300", six_decimals(slope_db_per_octave(slopes->s[2])));
}

// A level whose log10 is exactly `slope`: over a decade from level 1.0 the
// segment then has exactly that slope, log10(level / 1) / log10(10).
double level_for_exact_slope(double slope) {
  double level = std::pow(10.0, slope);
  // Steps one ulp at a time. Moving toward 1.0 raises a level below 1 and moving toward 0.0 lowers
  // it, so for the negative slopes used here each step moves log10(level) toward the target. After
  // 64 steps the last value is returned as it is.
  for (int step = 0; step < 64 && std::log10(level) != slope; ++step)
    level = std::nextafter(level, std::log10(level) < slope ? 1.0 : 0.0);
  return level;
}

TEST(OverallRms, LogarithmicAreaBandIncludesBothEnds) {
  // A decade from 10 Hz at level 1.0. Near s = -1 the true area is close
  // to 10 ln 10; the logarithmic formula gives exactly that, the general
  // one the area for the slope itself, which differs in the fourth digit.
  struct Case {
    double slope;
    double grms;  // sqrt of the area, to 8 significant digits
    const char* formula;
  } cases[] = {
      {-1.0, 4.7985259, "logarithmic: sqrt(10 ln 10)"},
      {-1.0001, 4.7985259, "logarithmic at the lower end of the band"},
      {-0.9999, 4.7985259, "logarithmic at the upper end of the band"},
      {-1.00011, 4.7982221, "general: sqrt(10 (1 - 10^-0.00011) / 0.00011)"},
      {-0.99989, 4.7988298, "general: sqrt(10 (10^0.00011 - 1) / 0.00011)"},
  };
  for (const Case& c : cases) {
    // Level 1.0 at 10 Hz and the tuned level at 100 Hz make a one-decade segment whose slope is
    // the log10 of the tuned level.
    auto bp = table_with({{10, 1.0}, {100, level_for_exact_slope(c.slope)}});
    auto slopes = std::make_unique<SlopeTable>();
    const double grms = overall_rms(*bp, bp->level, *slopes);
    // ASSERT drops the case if tuning missed, since the band ends at -1.0001 and -0.9999 are only
    // exercised when the slope is exactly that value.
    ASSERT_EQ(c.slope, slopes->s[0]) << "the table must have the slope exactly";
    // Both band ends still use the logarithmic formula, sqrt(10 ln 10) = 4.7985259, while a slope
    // 0.00011 from -1 already takes the general one.
    EXPECT_NEAR(c.grms, grms, 1e-7) << c.formula;
  }
}

TEST(OverallRms, LeavesTheTableAsEntered) {
  auto bp = table_with({{0, 0.04}, {100, 0.04}});
  // The floor is used inside the computation, yet the caller's table keeps its 0 Hz.
  acceleration_rms(*bp);
  EXPECT_EQ(0.0, bp->freq[0]);
}

TEST(FrequencyFloor, RaisesAllButTheLastFrequency) {
  auto bp = table_with({{0, 0.04}, {std::nan(""), 0.04}, {-3, 0.04}, {100, 0.04}, {0, 0.04}});
  // 0, NaN and -3 are all raised while 100 is kept. The last entry stays at 0 even though it is
  // below the floor.
  apply_frequency_floor(*bp);
  EXPECT_EQ(FREQ_FLOOR_HZ, bp->freq[0]);
  EXPECT_EQ(FREQ_FLOOR_HZ, bp->freq[1]) << "not a number counts as below";
  EXPECT_EQ(FREQ_FLOOR_HZ, bp->freq[2]);
  EXPECT_EQ(100.0, bp->freq[3]);
  EXPECT_EQ(0.0, bp->freq[4]) << "the last breakpoint is never raised";

  auto exact = table_with({{0.0001, 0.04}, {100, 0.04}});
  // A frequency equal to the floor stays as it is.
  apply_frequency_floor(*exact);
  EXPECT_EQ(0.0001, exact->freq[0]);
}

TEST(UniformGrid, CountsAndLevels) {
  struct Case {
    const char* what;
    Breakpoints points;
    int count;
  } cases[] = {
      {"20 to 2000 Hz", {{20, 0.04}, {2000, 0.04}}, 1980},
      {"20 to 21 Hz", {{20, 0.04}, {21, 0.04}}, 1},
      {"20 to 20.99 Hz", {{20, 0.04}, {20.99, 0.04}}, 0},
      {"20.5 to 30 Hz", {{20.5, 0.04}, {30, 0.04}}, 9},
      {"span 4998 Hz", {{10, 0.04}, {5008, 0.04}}, 4998},
      {"span 4999 Hz", {{10, 0.04}, {5009, 0.04}}, 4999},
      {"10 to 6000 Hz, capacity", {{10, 0.04}, {6000, 0.04}}, 4999},
      {"single breakpoint", {{20, 0.04}}, 0},
      {"no breakpoint", {}, 0},
  };
  for (const Case& c : cases) {
    auto result = analysed(c.points);
    // Counts are the whole hertz in the span, rounded down. A span of 9.5 Hz gives 9, 0.99 Hz
    // gives 0, and 5990 Hz stops at the capacity of 4999.
    EXPECT_EQ(c.count, result->grid.count) << c.what;
    // df is 1.0 whatever the span, even when no points are made.
    EXPECT_EQ(1.0, result->grid.df) << c.what;
  }
}

TEST(UniformGrid, LevelsOfTheFourPointProfile) {
  auto result = analysed(FOUR_POINT_PROFILE);
  // Traced: point k is at 20 + k Hz. On slope 1, 21 Hz gives 0.01 x 21/20 = 0.0105. On slope -1,
  // 351 Hz gives 0.04 x 350/351 = 0.039886, and 1000 Hz gives 0.04 x 350/1000 = 0.014.
  const std::pair<int, const char*> expected[] = {
      {0, "0.01"}, {1, "0.0105"}, {20, "0.02"}, {60, "0.04"},
      {331, "0.039886"}, {980, "0.014"}, {1979, "0.0070035"}};
  for (const auto& [k, level] : expected) {
    char text[32];
    // %.5g keeps five significant digits, so 0.0105 and 0.02 print without trailing zeros.
    std::snprintf(text, sizeof text, "%.5g", result->grid.level[k]);
    EXPECT_EQ(level, std::string(text)) << "grid point " << k;
    EXPECT_EQ(20.0 + k, result->grid.freq[k]);
  }
}

TEST(UniformGrid, StartsAtTheRaisedFirstFrequency) {
  auto result = analysed({{0, 0.04}, {4000, 0.04}});
  // The analysis keeps the raised frequency in its own copy of the breakpoints, whereas
  // overall_rms leaves the caller's table as entered.
  EXPECT_EQ(0.0001, result->breakpoints.freq[0]) << "the floor, applied for the grid";
  // The grid steps by 1 Hz from the raised start, 0.0001, 1.0001 and so on up to 3999.0001, the
  // last whole step of a 3999.9999 Hz span.
  const std::pair<int, double> expected[] = {
      {0, 0.0001}, {1, 1.0001}, {2, 2.0001}, {1000, 1000.0001}, {3999, 3999.0001}};
  for (const auto& [k, freq] : expected) EXPECT_EQ(freq, result->grid.freq[k]) << "point " << k;
}

TEST(UniformGrid, ZeroLevelSegments) {
  // Point 5 is 25 Hz. A zero right level gives slope -inf, so (25/20)^-inf = 0. A zero left level
  // gives slope +inf, and infinity times 0 is not a number.
  EXPECT_EQ(0.0, analysed({{20, 0.04}, {30, 0.0}})->grid.level[5]);
  EXPECT_TRUE(std::isnan(analysed({{20, 0.0}, {30, 0.04}})->grid.level[5]));
}

// The grid level by the plain rule: search every segment from the first.
double plain_grid_level(const Analysis& result, double f) {
  const BreakpointTable& bp = result.breakpoints;
  for (int j = 0; j < bp.n - 1; ++j) {
    // Because the interval is closed, a frequency on an inner or repeated breakpoint goes to the
    // first segment that holds it. If no segment matches, the level is 0.
    if (f >= bp.freq[j] && f <= bp.freq[j + 1])
      return std::pow(f / bp.freq[j], result.slopes.s[j]) * bp.level[j];
  }
  return 0.0;
}

TEST(UniformGrid, ResumedSearchMatchesTheFirstSegmentRule) {
  // Unordered, repeated, infinite and inner-on-grid breakpoints: the levels
  // must be those of the first matching segment, searched from segment 0.
  std::mt19937_64 random(20261211);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto bp = std::make_unique<BreakpointTable>();
  auto result = std::make_unique<Analysis>();
  const AnalysisParameters params{};
  for (int trial = 0; trial < 300; ++trial) {
    *bp = {};
    // Each table gets 2 to 31 breakpoints.
    bp->n = 2 + static_cast<int>(unit(random) * 30);
    for (int i = 0; i < bp->n; ++i) {
      const double u = unit(random);
      // At i = 0 the repeated branch is skipped, so draws in [0.1, 0.17) give infinity there.
      bp->freq[i] = u < 0.1 ? std::floor(10 + unit(random) * 300)  // on the grid
                  : u < 0.15 && i > 0 ? bp->freq[i - 1]            // repeated
                  : u < 0.17 ? INFINITY
                  : 5 + unit(random) * 400;
      bp->level[i] = 0.001 + unit(random) * 0.1;
    }
    // Only the frequencies are sorted, and only on even trials; the levels keep their drawn order.
    if (trial % 2 == 0) std::sort(bp->freq, bp->freq + bp->n);
    analyse_psd(*bp, params, *result);
    for (int k = 1; k <= result->grid.count; ++k) {
      const double plain = plain_grid_level(*result, result->grid.freq[k]);
      const double got = result->grid.level[k];
      // Comparing bytes lets identical NaN results match while a one-bit difference fails. ASSERT
      // stops at the first mismatch.
      ASSERT_EQ(0, std::memcmp(&plain, &got, sizeof got)) << "trial " << trial << " point " << k;
    }
  }
}

TEST(VelocityDisplacement, FiguresOfKnownProfiles) {
  struct Case {
    const char* what;
    Breakpoints points;
    const char* velocity;
    const char* displacement;
  } cases[] = {
      {"flat 0.04, 20 to 2000 Hz", {{20, 0.04}, {2000, 0.04}}, "2.73", "0.0126"},
      {"four-point profile", FOUR_POINT_PROFILE, "2.07", "0.00765"},
      {"single breakpoint", {{20, 0.04}}, "0", "0"},
      {"first breakpoint below 1 Hz", {{0.5, 0.04}, {20, 0.04}, {2000, 0.04}}, "nan", "nan"},
      {"first breakpoint at 0 Hz", {{0, 0.04}, {2000, 0.04}}, "nan", "nan"},
  };
  // The sign of a NaN is the processor's choice; only its being one counts.
  auto text = [](double value) {
    if (std::isnan(value)) return std::string("nan");
    char out[32];
    std::snprintf(out, sizeof out, "%.3g", value);
    return std::string(out);
  };
  for (const Case& c : cases) {
    auto result = analysed(c.points);
    EXPECT_EQ(c.velocity, text(result->overall.velocity)) << c.what;
    EXPECT_EQ(c.displacement, text(result->overall.displacement)) << c.what;
  }
}

TEST(VelocityDisplacement, TablesOfKnownProfiles) {
  auto flat = analysed({{20, 0.04}, {2000, 0.04}});
  // 386^2 x 0.04 / (2 pi 20)^2 = 0.377411. At 2000 Hz the divisor is 100^2 larger, and the
  // displacement divides once more by (2 pi 20)^2.
  EXPECT_NEAR(0.377411, flat->motion.velocity[0], 5e-7);
  EXPECT_NEAR(3.77411e-05, flat->motion.velocity[1], 5e-11);
  EXPECT_NEAR(2.38998e-05, flat->motion.displacement[0], 5e-11);

  // 386^2 0.01 / (2 pi 20)^2. The first velocity segment has slope -1
  // (v falls by 16 while the level rises by 4 over two octaves), so its
  // area takes the logarithmic form; the general one would divide by ~0.
  auto profile = analysed(FOUR_POINT_PROFILE);
  EXPECT_NEAR(0.09435281923733599, profile->motion.velocity[0], 1e-15);
  EXPECT_EQ("2.069010", six_decimals(profile->overall.velocity));

  // A first frequency of exactly 1 Hz is not below 1, so the figures stay numbers even though a
  // 0.5 Hz breakpoint follows.
  auto at_one_hz = analysed({{1.0, 0.04}, {0.5, 0.04}});
  EXPECT_NE(0.0, at_one_hz->motion.velocity[1]) << "the test reads the first frequency only";
}

TEST(VelocityDisplacement, LeavesTheAccelerationAndTheSlopesAlone) {
  auto bp = table_with(FOUR_POINT_PROFILE);
  auto motion = std::make_unique<MotionTables>();
  OverallValues overall{};
  // The preset 6.0 must survive, because only velocity and displacement are written.
  overall.acceleration = 6.0;
  derive_velocity_displacement(*bp, *motion, overall);
  EXPECT_EQ(6.0, overall.acceleration);
  EXPECT_EQ("2.069010", six_decimals(overall.velocity));
}

TEST(AnalysePsd, InPlaceOnItsOwnBreakpointsGivesTheSameResults) {
  auto apart = analysed(FOUR_POINT_PROFILE);
  auto in_place = std::make_unique<Analysis>();
  // The input is the Analysis's own breakpoints, so input and output overlap.
  in_place->breakpoints = *table_with(FOUR_POINT_PROFILE);
  AnalysisParameters params{};
  params.duration = 60.0;
  set_fatigue_choice(params, FATIGUE_CHOICE_EXPONENT_4);
  set_damping(params, DAMPING_RATIO_FORMAT, 0.05);
  analyse_psd(in_place->breakpoints, params, *in_place);
  // sizeof of an array reference is the whole array, so each array comparison covers every entry,
  // unused ones included.
  auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  EXPECT_TRUE(same(apart->breakpoints.freq, in_place->breakpoints.freq));
  EXPECT_TRUE(same(apart->slopes.s, in_place->slopes.s));
  EXPECT_TRUE(same(apart->grid.level, in_place->grid.level));
  EXPECT_TRUE(same(apart->overall.velocity, in_place->overall.velocity));
  EXPECT_TRUE(same(apart->sweep.response, in_place->sweep.response));
  EXPECT_TRUE(same(apart->sweep.fatigue, in_place->sweep.fatigue));
  EXPECT_TRUE(same(apart->sweep.relative_disp, in_place->sweep.relative_disp));
}

TEST(AnalysisParameters, DampingRoundTripThroughTheRatio) {
  struct Case {
    long format;
    double answer;
    double ratio;
    double q;
  } cases[] = {
      {1, 0.05, 0.05, 10.0},
      {2, 10.0, 0.05, 10.0},
      {0, 10.0, 0.05, 10.0},
      {3, 10.0, 0.05, 10.0},
      {2, 93.0, 1.0 / 186.0, 92.99999999999999},
      {1, 0.03, 0.03, 16.666666666666668},
      {1, 0.0, 0.0, INFINITY},
      {2, 0.0, INFINITY, 0.0},
  };
  // Format 1 reads the answer as a damping ratio and every other format reads it as Q. Both store
  // Q = 1 / (2 ratio), so a ratio of 0.03 gives 16.666666666666668, a ratio of 0 gives infinite Q,
  // and a Q of 0 gives an infinite ratio.
  for (const Case& c : cases) {
    AnalysisParameters params{};
    set_damping(params, c.format, c.answer);
    EXPECT_EQ(c.ratio, params.damping_ratio) << "format " << c.format << " answer " << c.answer;
    EXPECT_EQ(c.q, params.q) << "format " << c.format << " answer " << c.answer;
  }
}

TEST(AnalysisParameters, TypedWholeNumberQComesBackBelowOrAbove) {
  for (int typed = 1; typed <= 200; ++typed) {
    AnalysisParameters params{};
    // Q is recomputed from the stored ratio 1 / (2 Q), so a typed whole number comes back exactly
    // only when that double round trip rounds back to it. The listed values are those from 1 to
    // 200 that come back below or above.
    set_damping(params, 2, typed);
    const bool below = typed == 93 || typed == 99 || typed == 105 || typed == 117 ||
                       typed == 123 || typed == 186 || typed == 198;
    const bool above = typed == 49 || typed == 98 || typed == 103 || typed == 107 ||
                       typed == 196 || typed == 197;
    if (below) EXPECT_LT(params.q, typed) << typed;
    else if (above) EXPECT_GT(params.q, typed) << typed;
    else EXPECT_EQ(typed, params.q) << typed;
  }
}

TEST(AnalysisParameters, FatigueMenu) {
  struct Case {
    int choice;
    double exponent;
    double constant;
  } cases[] = {
      {1, 4.0, 8.0},    {2, 6.4, 65.93},  {0, 6.4, 65.93},
      {3, 6.4, 65.93},  {-1, 6.4, 65.93}, {2147483647, 6.4, 65.93},
  };
  for (const Case& c : cases) {
    AnalysisParameters params{};
    // Choice 1 selects exponent 4 with constant 8. Every other value tried, including 0, negatives
    // and the largest int, gives 6.4 and 65.93, and the choice itself is stored as given.
    set_fatigue_choice(params, c.choice);
    EXPECT_EQ(c.choice, params.fatigue_choice);
    EXPECT_EQ(c.exponent, params.fatigue_exponent) << c.choice;
    EXPECT_EQ(c.constant, params.fatigue_constant) << c.choice;
  }
}

TEST(Constants, PiIsTheDoubleNearestPi) {
  // The one place the run-time value is asked for: the constant must have
  // the bits atan2 gives, 0x400921fb54442d18.
  EXPECT_EQ(std::atan2(0.0, -1.0), PI);
  // Both literals are exact doubles, and TWO_PI is PI doubled, which changes only the exponent.
  EXPECT_EQ(3.141592653589793, PI);
  EXPECT_EQ(6.283185307179586, TWO_PI);
}

}  // namespace
}  // namespace kolmaren
