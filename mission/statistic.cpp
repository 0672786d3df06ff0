/*
 * Parses the mission file's statistic names, checks their ranges, and combines measured values by
 * them. parse_statistic gives an envelope for "max", or a tolerance limit holding coverage and
 * confidence as fractions. statistic_range_problem then says whether those fractions are usable.
 * tolerance_factor gives k for n measurements, and combine_levels applies that k to values read as
 * dB levels.
 */
#include "mission/statistic.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include <boost/math/distributions/non_central_t.hpp>
#include <boost/math/distributions/normal.hpp>

namespace kolmaren::mission {
namespace {

constexpr double PER_CENT = 100.0;

// A per-cent figure strictly between 0 and 100, written in decimal digits
// with an optional fraction ("95", "97.5").
std::optional<double> per_cent(std::string_view text) {
  // Only digits and dots pass, so signs, exponents and spaces ("+95", "1e1", " 95") are refused
  // before parsing.
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos) {
    return std::nullopt;
  }
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses text that from_chars stops short of, such as "9.5.1".
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // 0 and 100 themselves are refused; "95" gives 0.95.
  if (!(value > 0.0 && value < PER_CENT)) return std::nullopt;
  return value / PER_CENT;
}

}  // namespace

std::optional<Statistic> parse_statistic(std::string_view text) {
  if (text == "max") return Statistic{};
  // Either 'p' or 'P' begins a tolerance limit.
  if (text.size() < 2 || (text[0] != 'p' && text[0] != 'P')) return std::nullopt;
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  // "p97.5/75" gives coverage 0.975 and confidence 0.75. "p/50" leaves an empty coverage, which
  // per_cent refuses.
  const auto coverage = per_cent(text.substr(1, slash - 1));
  const auto confidence = per_cent(text.substr(slash + 1));
  if (!coverage || !confidence) return std::nullopt;
  // The text keeps its casing as written, for messages.
  return Statistic{Statistic::Kind::tolerance_limit, *coverage, *confidence, std::string(text)};
}

std::string statistic_range_problem(const Statistic& statistic) {
  if (statistic.kind == Statistic::Kind::envelope) return {};
  // Divided as the figures read from the text are, so that "p99.9/50" is in.
  const auto outside = [](double fraction, double low, double high) {
    return !(fraction >= low / PER_CENT && fraction <= high / PER_CENT);
  };
  char text[160];
  // Coverage is checked first; only the first problem found is reported.
  if (outside(statistic.coverage, MIN_COVERAGE_PER_CENT, MAX_COVERAGE_PER_CENT)) {
    std::snprintf(text, sizeof text, "the coverage P must lie from %g to %g per cent", MIN_COVERAGE_PER_CENT,
                  MAX_COVERAGE_PER_CENT);
    return text;
  }
  if (outside(statistic.confidence, MIN_CONFIDENCE_PER_CENT, MAX_CONFIDENCE_PER_CENT)) {
    std::snprintf(text, sizeof text, "the confidence C must lie from %g to %g per cent", MIN_CONFIDENCE_PER_CENT,
                  MAX_CONFIDENCE_PER_CENT);
    return text;
  }
  return {};
}

double tolerance_factor(int measurements, double coverage, double confidence) {
  const double n = measurements;
  // z is the standard normal quantile of the coverage, for example about 1.645 at 0.95. The t
  // distribution has n − 1 degrees of freedom, which is why n must be at least 2.
  const double z = boost::math::quantile(boost::math::normal(), coverage);
  const boost::math::non_central_t t(n - 1.0, z * std::sqrt(n));
  return boost::math::quantile(t, confidence) / std::sqrt(n);
}

double combine_levels(std::span<const double> values, double db_scale, const Statistic& statistic,
                      double k) {
  // An envelope, or a single value (which has no deviation), gives the largest value.
  if (statistic.kind == Statistic::Kind::envelope || values.size() < 2) {
    return *std::max_element(values.begin(), values.end());
  }
  std::vector<double> levels;
  levels.reserve(values.size());
  for (const double value : values) levels.push_back(db_scale * std::log10(value));
  const double n = static_cast<double>(levels.size());
  double sum = 0.0;
  for (const double level : levels) sum += level;
  const double mean = sum / n;
  double squares = 0.0;
  for (const double level : levels) squares += (level - mean) * (level - mean);
  // The sample deviation divides by n − 1, which is defined here because n is at least 2.
  const double deviation = std::sqrt(squares / (n - 1.0));
  // Values 1 and 10 at scale 20 give levels 0 and 20 dB, a mean of 10 and a deviation of about
  // 14.14. With k = 1 that is 24.14 dB, or about 16.1 in the values' own units.
  return std::pow(10.0, (mean + k * deviation) / db_scale);
}

}  // namespace kolmaren::mission
