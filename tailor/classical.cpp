/*
 * Scales the field's PSD by one factor, the largest of the margin alone, each exponent's fatigue
 * compression and each judged frequency's extreme-response ratio, recording which governs. Each
 * level is then multiplied, rounded up to four digits, and the breakpoints are parsed back from
 * the printed text.
 */
#include "tailor/classical.h"

#include <cmath>
#include <cstdlib>

#include "cli/formatted.h"
#include "results/run_directory.h"
#include "spectrum/decibels.h"

namespace kolmaren::tailor {
namespace {

constexpr int LEVEL_DIGITS = 4;

}  // namespace

std::string level_rounded_up(double level) {
  std::string text = cli::formatted("%.*g", LEVEL_DIGITS, level);
  // One unit of the fourth significant digit: level 1.23449 prints "1.234", below it, so step
  // 0.001 and up = 1.235 prints "1.235".
  const double step = std::pow(10.0, std::floor(std::log10(level)) - (LEVEL_DIGITS - 1));
  for (double up = std::ceil(level / step) * step; std::strtod(text.c_str(), nullptr) < level; up += step) {
    text = cli::formatted("%.*g", LEVEL_DIGITS, up);
  }
  return text;
}

ClassicalProfile classical_profile(const std::vector<spectrum::PsdBreakpoint>& field, const ClassicalSettings& settings,
                                   const std::vector<double>& judged_fn) {
  ClassicalProfile classical;
  const double raise = spectrum::power_factor(settings.margin_db);
  classical.factor = raise;
  classical.governs = "response";
  const double compression = settings.life_factor * settings.field_duration_s / settings.test_duration_s;
  for (const double b : settings.exponents) {
    // Damage goes as R^b and R^2 as the PSD, hence the 2/b power: life factor 1, 3600 s field, 60
    // s test, b = 4 gives 60^0.5 = 7.746 times the margin.
    const double factor = std::pow(compression, 2.0 / b) * raise;
    if (factor > classical.factor) {
      classical.factor = factor;
      classical.governs = "fatigue b=" + results::exponent_text(b);
    }
  }
  // The largest peak over fewer cycles is a smaller multiple of R.
  for (const double fn : judged_fn) {
    const auto field_peak = spectrum::extreme_response(1.0, fn, settings.field_duration_s);
    const auto test_peak = spectrum::extreme_response(1.0, fn, settings.test_duration_s);
    if (!field_peak || !test_peak) continue;
    // Squared because the PSD scales as the response squared; a frequency where either peak is
    // unavailable is skipped.
    const double factor = raise * (*field_peak * *field_peak) / (*test_peak * *test_peak);
    if (factor > classical.factor) {
      classical.factor = factor;
      classical.governs = "extreme response";
    }
  }
  TestProfile& profile = classical.profile;
  profile.met = true;
  for (const spectrum::PsdBreakpoint& point : field) {
    profile.freq_text.push_back(cli::formatted("%g", point.freq_hz));
    profile.level_text.push_back(level_rounded_up(point.level * classical.factor));
    // Parsed from the text so the breakpoints equal what is printed.
    profile.breakpoints.push_back({std::strtod(profile.freq_text.back().c_str(), nullptr),
                                   std::strtod(profile.level_text.back().c_str(), nullptr)});
  }
  return classical;
}

}  // namespace kolmaren::tailor
