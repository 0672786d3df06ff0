#include "tailor/classical.h"

#include <cmath>
#include <cstdlib>

#include "cli/formatted.h"
#include "results/run_directory.h"

namespace kolmaren::tailor {
namespace {

constexpr int LEVEL_DIGITS = 4;

}  // namespace

std::string level_rounded_up(double level) {
  std::string text = cli::formatted("%.*g", LEVEL_DIGITS, level);
  const double step = std::pow(10.0, std::floor(std::log10(level)) - (LEVEL_DIGITS - 1));
  for (double up = std::ceil(level / step) * step; std::strtod(text.c_str(), nullptr) < level; up += step) {
    text = cli::formatted("%.*g", LEVEL_DIGITS, up);
  }
  return text;
}

ClassicalProfile classical_profile(const std::vector<spectrum::PsdBreakpoint>& field, const ClassicalSettings& settings,
                                   const std::vector<double>& judged_fn) {
  ClassicalProfile classical;
  // A PSD factor F raises the response by sqrt(F) and a fatigue value of
  // exponent b by F^(b/2); the values grow with the time.
  const judge::Requirement& requirement = settings.requirement;
  const double raise = std::pow(requirement.required_amplitude(1.0), 2.0);
  classical.factor = raise;
  classical.governs = "response";
  for (const double b : settings.exponents) {
    const double factor =
        std::pow(requirement.required_fatigue(settings.field_duration_s, b) / settings.test_duration_s, 2.0 / b);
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
    const double factor = std::pow(requirement.required_amplitude(*field_peak / *test_peak), 2.0);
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
    profile.breakpoints.push_back({std::strtod(profile.freq_text.back().c_str(), nullptr),
                                   std::strtod(profile.level_text.back().c_str(), nullptr)});
  }
  return classical;
}

}  // namespace kolmaren::tailor
