#include "judge/tone_background.h"

#include <cmath>
#include <optional>

#include "spectrum/decibels.h"
#include "spectrum/fatigue.h"

namespace kolmaren::judge {
namespace {

// The background's response is bracketed by doubling from the random-only
// test's, then halved this many times: 2^-60 of the bracket is far below the
// hair the profile search aims above what it is given.
constexpr int MAX_DOUBLINGS = 60;
constexpr int BISECTIONS = 60;
// The smallest bracket's top where the random-only test asks for nothing, GRMS.
constexpr double SMALLEST_START_GRMS = 1e-6;

// What the tones and the background must reach together at one row.
struct RowTarget {
  std::vector<double> fatigue;   // per exponent
  double response = 0.0;
  std::optional<double> peak;
};

RowTarget row_target(const results::ResponseSpectra& field, std::size_t r, const Requirement& requirement) {
  RowTarget target;
  for (const results::FatigueSpectrum& spectrum : field.fatigue) {
    target.fatigue.push_back(requirement.required_fatigue(spectrum.values[r], spectrum.exponent));
  }
  target.response = requirement.required_amplitude(field.response_grms[r]);
  if (field.extreme_response_grms[r]) target.peak = requirement.required_amplitude(*field.extreme_response_grms[r]);
  return target;
}

struct RowTest {
  const std::vector<spectrum::Tone>& tones;
  std::vector<double> exponents;
  double seconds;
  double fn_hz;
  double zeta;

  bool meets(double background_grms, const RowTarget& target) const {
    const spectrum::TonalRow row =
        spectrum::sine_on_random_row(tones, background_grms, 0.0, seconds, seconds, fn_hz, zeta, exponents);
    if (!(row.response_grms >= target.response)) return false;
    if (target.peak && !(row.peak_g >= *target.peak)) return false;
    for (std::size_t j = 0; j < exponents.size(); ++j) {
      if (!(row.fatigue[j] >= target.fatigue[j])) return false;
    }
    return true;
  }
};

// The least background response that meets the target, NaN where none does.
double least_background(const RowTest& test, const RowTarget& target, double random_only_grms) {
  if (test.meets(0.0, target)) return 0.0;
  double high = std::max(random_only_grms, SMALLEST_START_GRMS);
  int doublings = 0;
  while (!test.meets(high, target)) {
    if (++doublings > MAX_DOUBLINGS) return NAN;
    high *= 2.0;
  }
  double low = 0.0;
  for (int step = 0; step < BISECTIONS; ++step) {
    const double middle = 0.5 * (low + high);
    (test.meets(middle, target) ? high : low) = middle;
  }
  return high;
}

// x rounded up to `digits` significant digits.
double rounded_up(double x, int digits) {
  const double scale = std::pow(10.0, digits - 1 - static_cast<int>(std::floor(std::log10(x))));
  const double steps = std::ceil(x * scale);
  return steps / scale >= x ? steps / scale : (steps + 1.0) / scale;
}

}  // namespace

std::vector<spectrum::Tone> test_tones(const std::vector<spectrum::Tone>& mission_tones, const Requirement& requirement) {
  std::vector<spectrum::Tone> tones;
  for (const spectrum::Tone& tone : mission_tones) {
    tones.push_back({tone.freq_hz, rounded_up(tone.amplitude_g * spectrum::amplitude_factor(requirement.margin_db), TONE_DIGITS)});
  }
  return tones;
}

Demand background_demand(const results::ResponseSpectra& field, const Demand& demand,
                         const std::vector<spectrum::Tone>& tones, double test_seconds, const Requirement& requirement) {
  Demand background = demand;
  std::vector<double> exponents;
  for (const results::FatigueSpectrum& spectrum : field.fatigue) exponents.push_back(spectrum.exponent);
  const double zeta = 1.0 / (2.0 * field.q);
  for (std::size_t r = 0; r < field.fn_hz.size(); ++r) {
    if (!demand.judged[r] || std::isnan(demand.required_r2[r])) continue;
    const RowTest test{tones, exponents, test_seconds, field.fn_hz[r], zeta};
    const double grms = least_background(test, row_target(field, r, requirement), std::sqrt(demand.required_r2[r]));
    background.required_r2[r] = grms * grms;
    background.required_response[r] = grms;
    for (std::size_t j = 0; j < exponents.size(); ++j) {
      background.required_fatigue[j][r] =
          grms > 0.0 ? spectrum::fatigue_value(field.fn_hz[r], test_seconds, exponents[j], grms) : (std::isnan(grms) ? NAN : 0.0);
    }
  }
  return background;
}

}  // namespace kolmaren::judge
