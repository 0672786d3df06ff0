/*
 * Turns a Requirement into what a test must reach at each natural frequency of a field's spectra.
 * The Requirement methods raise a field value by the margin and, for fatigue, by the life factor.
 * test_demand applies them row by row and converts each raised metric into the response R a test
 * of the given duration must have. It keeps the largest R and the metric that set it, and bounds R
 * from above by the over-test threshold through allowed_response.
 */
#include "judge/requirement.h"

#include <cmath>

#include "results/run_directory.h"
#include "spectrum/decibels.h"
#include "spectrum/exact_response.h"

namespace kolmaren::judge {

double Requirement::fatigue_db(double exponent) const {
  // Adds the life factor, expressed in dB for exponent b, to the margin; with L = 1 the log is 0
  // and this is the margin alone.
  return margin_db + spectrum::fatigue_db_scale(exponent) * std::log10(life_factor);
}

bool Requirement::in_band(double fn_hz) const {
  // Inclusive at both ends, and an unset bound does not limit: with only band_low_hz = 20, fn = 20
  // and fn = 5000 are in band, 19.9 is not.
  return (!band_low_hz || fn_hz >= *band_low_hz) && (!band_high_hz || fn_hz <= *band_high_hz);
}

double Requirement::required_fatigue(double field, double exponent) const {
  // The life factor multiplies directly and the margin through its power b: with a margin of 0 dB
  // and L = 2, the test must reach twice the field's value.
  return field * life_factor * std::pow(10.0, exponent * margin_db / spectrum::AMPLITUDE_DB);
}

double Requirement::required_amplitude(double field) const { return field * spectrum::amplitude_factor(margin_db); }

namespace {

// The response R whose fatigue value of exponent b at fn over the test's
// duration is x: the value grows as R^b.
double response_for_fatigue(double x, double fn_hz, double seconds, double exponent) {
  // The fatigue value for a unit response scales as R^b, so dividing x by it and taking the b-th
  // root gives R; a NaN x gives a NaN R.
  return std::pow(x / spectrum::fatigue_value(fn_hz, seconds, exponent, 1.0), 1.0 / exponent);
}

}  // namespace

double allowed_response(double field_peak, double fn_hz, double test_seconds, double overtest_db) {
  // The extreme response is taken as proportional to R, so the unit case gives the factor on R; no
  // value means it is not defined for this fn and duration.
  const std::optional<double> unit_peak = spectrum::extreme_response(1.0, fn_hz, test_seconds);
  if (!unit_peak) return INFINITY;
  return field_peak * spectrum::amplitude_factor(overtest_db) / *unit_peak;
}

Demand test_demand(const results::ResponseSpectra& field, double test_seconds, const Requirement& requirement) {
  const std::size_t rows = field.fn_hz.size();
  Demand demand;
  // Every vector is sized to all rows up front, so rows out of the band keep these defaults: not
  // judged, nothing required, infinite allowed, an empty driver.
  demand.judged.assign(rows, false);
  demand.required_response.assign(rows, 0.0);
  demand.required_fatigue.assign(field.fatigue.size(), std::vector<double>(rows, 0.0));
  demand.required_r2.assign(rows, 0.0);
  demand.allowed_r2.assign(rows, INFINITY);
  demand.driver.assign(rows, Driver{});
  for (std::size_t r = 0; r < rows; ++r) {
    const double fn = field.fn_hz[r];
    if (!requirement.in_band(fn)) continue;
    demand.judged[r] = true;
    double response = requirement.required_amplitude(field.response_grms[r]);
    Driver driver{"response"};
    // The test's extreme response is R sqrt(2 ln(fn T)) for its duration T.
    const std::optional<double> unit_peak = spectrum::extreme_response(1.0, fn, test_seconds);
    if (unit_peak && field.extreme_response_grms[r]) {
      const double for_peak = requirement.required_amplitude(*field.extreme_response_grms[r]) / *unit_peak;
      // The comparison is strictly greater, so on a tie the earlier metric stays the driver:
      // response first, then extreme response, then the fatigue spectra in their order.
      if (for_peak > response) {
        response = for_peak;
        driver = {"extreme response"};
      }
    }
    demand.required_response[r] = response;
    if (field.extreme_response_grms[r]) {
      const double allowed = allowed_response(*field.extreme_response_grms[r], fn, test_seconds, requirement.overtest_db);
      demand.allowed_r2[r] = allowed * allowed;
    }
    bool unknown = false;
    for (std::size_t j = 0; j < field.fatigue.size(); ++j) {
      const double b = field.fatigue[j].exponent;
      const double x = requirement.required_fatigue(field.fatigue[j].values[r], b);
      demand.required_fatigue[j][r] = x;
      const double for_damage = response_for_fatigue(x, fn, test_seconds, b);
      // A NaN never wins the comparison below, so it is tracked here; it makes the row's required
      // R^2 NaN while the driver still names the largest known metric.
      unknown = unknown || std::isnan(for_damage);
      if (for_damage > response) {
        response = for_damage;
        driver = {"fatigue b=" + results::exponent_text(b), j};
      }
    }
    demand.required_r2[r] = unknown ? NAN : response * response;
    demand.driver[r] = driver;
  }
  return demand;
}

}  // namespace kolmaren::judge
