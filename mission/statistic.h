// How several measurements of one environment (several flights, several
// runs of one transport) make the phase's spectrum at each natural
// frequency: their envelope, or a normal tolerance limit on their dB values
// (log-normal data, the maximum predicted environment of the aerospace
// handbooks).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kolmaren::mission {

struct Statistic {
  enum class Kind { envelope, tolerance_limit };
  Kind kind = Kind::envelope;
  double coverage = 0.0;    // the fraction of the population below the limit (0.95 for p95/50)
  double confidence = 0.0;  // the confidence that it is so (0.50 for p95/50)
  std::string text = "max"; // as the mission file names it
};

// "max", or "pP/C" with P and C per cent strictly between 0 and 100
// ("p95/50", "p99/90", "p97.5/75"); nullopt for anything else.
std::optional<Statistic> parse_statistic(std::string_view text);

// The tolerance limits a mission takes. Below 50 per cent coverage the limit
// lies under the population's median, and below 50 per cent confidence it
// is more likely under its P quantile than above it: neither bounds an
// environment, and far down k goes to minus infinity (p50/1e-14 gives
// k = -1e14, a field of 0). Above 99.9 per cent, of either, a handful of
// measurements says nothing of a normal tail that far out and k grows
// without bound. P and C in per cent.
inline constexpr double MIN_COVERAGE_PER_CENT = 50.0;
inline constexpr double MAX_COVERAGE_PER_CENT = 99.9;
inline constexpr double MIN_CONFIDENCE_PER_CENT = 50.0;
inline constexpr double MAX_CONFIDENCE_PER_CENT = 99.9;

// Why a tolerance limit's P or C lies outside those ranges, with the range;
// empty when both lie within, and for "max".
std::string statistic_range_problem(const Statistic& statistic);

// The one-sided normal tolerance factor k: mean + k s of n samples lies
// above the `coverage` quantile of the population with probability
// `confidence`. k = t'(confidence; n - 1, z_coverage sqrt(n)) / sqrt(n),
// the quantile of the non-central t distribution. n >= 2.
double tolerance_factor(int measurements, double coverage, double confidence);

// A k above this asks more of the data than a few measurements hold (P99/90
// from two or three); the mission names it as a warning.
inline constexpr double LARGE_TOLERANCE_FACTOR = 5.0;

// The statistic of positive values read as levels in dB, level = scale *
// log10(value): the largest value, or the value at mean + k s of the levels
// (s the sample standard deviation). 20 for an RMS response or a peak,
// 20 / b for a fatigue value of exponent b, so that each reads as an
// equivalent PSD level.
double combine_levels(std::span<const double> values, double db_scale, const Statistic& statistic,
                      double k);

}  // namespace kolmaren::mission
