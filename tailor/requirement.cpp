#include "tailor/requirement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "output/formats.h"
#include "spectrum/fatigue.h"
#include "spectrum/sweep.h"

namespace kolmaren::tailor {

AnalysisParameters run_parameters(int fatigue_choice, double q, double duration_s) {
  AnalysisParameters params{};
  set_fatigue_choice(params, fatigue_choice);
  set_damping(params, DAMPING_RATIO_FORMAT + 1, q);  // any other format: the answer is Q
  params.duration = duration_s;
  return params;
}

double demanded_fatigue(double x, double exponent, double margin_db, double life_factor) {
  return x * life_factor * std::pow(10.0, exponent * margin_db / 20.0);
}

double response_for_fatigue(double x, double fn, const AnalysisParameters& params) {
  const double at_unit_response = spectrum::fatigue_value(fn, params.duration, params.fatigue_exponent, 1.0);
  return std::pow(x / at_unit_response, 1.0 / params.fatigue_exponent);
}

namespace {

// The largest fatigue value of the fields at a row; not a number when one
// field's value is not a number, since then nothing is known there.
double envelope_at(const std::vector<std::vector<double>>& by_field, size_t row) {
  double envelope = -INFINITY;
  for (const std::vector<double>& field : by_field) {
    if (std::isnan(field[row])) return NAN;
    envelope = std::max(envelope, field[row]);
  }
  return envelope;
}

}  // namespace

double as_printed(double value) {
  const Line line = spectrum_row(0.0, value);  // "%lf %10.5g\n"
  const char* field = line.text;
  while (*field != ' ') ++field;
  return std::strtod(field, nullptr);
}

namespace {

// The response whose VRS and extreme response reach the fields' largest,
// raised by margin_db: R_field 10^(M/20), and ERS_field 10^(M/20) / sqrt(2
// ln(fn S)) where the test's and every field's extreme response exist.
double response_required(const std::vector<FieldResponse>& fields, size_t row, double fn,
                         const RequirementSettings& settings) {
  const double raise = std::pow(10.0, settings.margin_db / 20.0);
  double response = 0.0;
  double ers = 0.0;
  bool ers_known = extreme_response(1.0, fn, settings.test_duration_s).has_value();
  for (const FieldResponse& field : fields) {
    response = std::max(response, field.response[row] * raise);
    const auto field_ers = field.extreme_at(row, fn);
    if (field_ers) ers = std::max(ers, *field_ers * raise);
    else ers_known = false;
  }
  if (ers_known) response = std::max(response, ers / *extreme_response(1.0, fn, settings.test_duration_s));
  return response;
}

}  // namespace

Requirement field_requirement(const std::vector<double>& fn,
                              const std::vector<ExponentFatigue>& exponents,
                              const std::vector<FieldResponse>& fields, double q,
                              const RequirementSettings& settings) {
  Requirement req;
  req.judged.assign(fn.size(), false);
  req.required_r2.assign(fn.size(), 0.0);
  req.required_fatigue.assign(exponents.size(), std::vector<double>(fn.size(), 0.0));
  req.required_response.assign(fn.size(), 0.0);
  for (size_t r = 0; r < fn.size(); ++r) {
    if (fn[r] < settings.band_lo_hz || fn[r] > settings.band_hi_hz) continue;
    req.judged[r] = true;
    req.required_response[r] = response_required(fields, r, fn[r], settings);
    double r2 = req.required_response[r] * req.required_response[r];
    for (size_t e = 0; e < exponents.size(); ++e) {
      const AnalysisParameters params =
          run_parameters(exponents[e].fatigue_choice, q, settings.test_duration_s);
      const double x = demanded_fatigue(envelope_at(exponents[e].by_field, r),
                                        params.fatigue_exponent, settings.margin_db,
                                        settings.life_factor);
      req.required_fatigue[e][r] = x;
      const double response = response_for_fatigue(x, fn[r], params);
      // Not a number wins: nothing is known of the row then.
      r2 = std::isnan(response) ? NAN : std::max(r2, response * response);
    }
    req.required_r2[r] = r2;
  }
  return req;
}

}  // namespace kolmaren::tailor
