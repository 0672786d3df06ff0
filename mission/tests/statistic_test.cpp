#include "mission/statistic.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace kolmaren::mission {
namespace {

// The one-sided normal tolerance factors for P95/50 as the handbooks' tables
// print them (three decimals).
TEST(ToleranceFactor, MatchesThePublishedP95Over50Table) {
  const struct {
    int n;
    double k;
  } table[] = {{2, 2.339}, {3, 1.938}, {5, 1.779}, {10, 1.702}};
  for (const auto& row : table) {
    EXPECT_NEAR(tolerance_factor(row.n, 0.95, 0.50), row.k, 0.0005) << "n = " << row.n;
  }
}

// At 50 % confidence and many samples the limit falls on the population's
// quantile itself: k tends to z_0.95 = 1.6449.
TEST(ToleranceFactor, TendsToTheNormalQuantileForManySamples) {
  EXPECT_NEAR(tolerance_factor(100000, 0.95, 0.50), 1.644854, 1e-4);
  EXPECT_GT(tolerance_factor(3, 0.99, 0.90), LARGE_TOLERANCE_FACTOR);
  EXPECT_LT(tolerance_factor(5, 0.99, 0.90), LARGE_TOLERANCE_FACTOR);
}

TEST(Statistic, NamesAreReadOrRefused) {
  const auto max = parse_statistic("max");
  ASSERT_TRUE(max);
  EXPECT_EQ(max->kind, Statistic::Kind::envelope);
  const auto p9950 = parse_statistic("p97.5/75");
  ASSERT_TRUE(p9950);
  EXPECT_EQ(p9950->kind, Statistic::Kind::tolerance_limit);
  EXPECT_DOUBLE_EQ(p9950->coverage, 0.975);
  EXPECT_DOUBLE_EQ(p9950->confidence, 0.75);
  for (const char* bad : {"", "p95", "p95/", "p/50", "p100/50", "p95/0", "p0x5f/50", "mean", "p-5/50",
                          "p95/50 ", "Max"}) {
    EXPECT_FALSE(parse_statistic(bad)) << '"' << bad << '"';
  }
}

// The limits' lower ends: P50/50 puts the limit at the mean of the levels
// (z = 0 makes the t distribution central, whose median is 0), whatever
// the count; below them a limit bounds nothing and is refused.
TEST(Statistic, RangesOfCoverageAndConfidence) {
  for (const int n : {2, 3, 10}) EXPECT_NEAR(tolerance_factor(n, 0.5, 0.5), 0.0, 1e-12) << n;
  const struct {
    const char* text;
    const char* problem;  // the start of it; empty: in range
  } rows[] = {{"max", ""},
              {"p50/50", ""},
              {"p99.9/99.9", ""},
              {"p95/50", ""},
              {"p49.99/50", "the coverage P must lie from 50 to 99.9 per cent"},
              {"p99.91/50", "the coverage P"},
              {"p95/0.00000000000001", "the confidence C must lie from 50 to 99.9 per cent"},
              {"p95/99.95", "the confidence C"}};
  for (const auto& row : rows) {
    const auto statistic = parse_statistic(row.text);
    ASSERT_TRUE(statistic) << row.text;
    const std::string problem = statistic_range_problem(*statistic);
    EXPECT_EQ(problem.rfind(row.problem, 0), 0u) << row.text << ": " << problem;
    EXPECT_EQ(problem.empty(), *row.problem == '\0') << row.text << ": " << problem;
  }
}

TEST(CombineLevels, IdenticalMeasurementsGiveEachOfThem) {
  const std::vector<double> same(4, 3.7);
  for (const char* name : {"max", "p95/50", "p99/90"}) {
    const Statistic statistic = *parse_statistic(name);
    const double k = statistic.kind == Statistic::Kind::envelope
                         ? 0.0
                         : tolerance_factor(4, statistic.coverage, statistic.confidence);
    EXPECT_NEAR(combine_levels(same, 20.0, statistic, k), 3.7, 3.7e-14) << name;
    EXPECT_NEAR(combine_levels(same, 20.0 / 6.4, statistic, k), 3.7, 3.7e-14) << name;
  }
}

// Two responses of 1 and 10 GRMS are 0 and 20 dB: mean 10 dB, sample
// deviation 14.142 dB; P95/50 of two puts the limit 2.339 deviations up.
TEST(CombineLevels, ToleranceLimitByHand) {
  const std::vector<double> two = {1.0, 10.0};
  const Statistic p9550 = *parse_statistic("p95/50");
  const double k = 2.339;
  const double db = 10.0 + k * 10.0 * std::sqrt(2.0);
  EXPECT_NEAR(combine_levels(two, 20.0, p9550, k), std::pow(10.0, db / 20.0), 1e-9);
  // Read as fatigue values of exponent 4 (scale 5): the same levels in dB
  // come from 1 and 10^4 times the damage.
  const std::vector<double> damage = {1.0, 1e4};
  EXPECT_NEAR(combine_levels(damage, 20.0 / 4.0, p9550, k), std::pow(10.0, db / 5.0),
              1e-9 * std::pow(10.0, db / 5.0));
  EXPECT_EQ(combine_levels(two, 20.0, Statistic{}, 0.0), 10.0);
}

}  // namespace
}  // namespace kolmaren::mission
