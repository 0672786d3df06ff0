#include "tailor/requirement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "output/formats.h"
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
  const double at_unit_response = fatigue_value(1.0, fn, params);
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

Requirement fatigue_requirement(const std::vector<double>& fn,
                                const std::vector<ExponentFatigue>& exponents, double q,
                                const RequirementSettings& settings) {
  Requirement req;
  req.judged.assign(fn.size(), false);
  req.required_r2.assign(fn.size(), 0.0);
  req.deciding.assign(fn.size(), 0);
  req.required_fatigue.assign(exponents.size(), std::vector<double>(fn.size(), 0.0));
  for (size_t r = 0; r < fn.size(); ++r) {
    if (fn[r] < settings.band_lo_hz || fn[r] > settings.band_hi_hz) continue;
    req.judged[r] = true;
    bool known = true;
    for (size_t e = 0; e < exponents.size(); ++e) {
      const AnalysisParameters params =
          run_parameters(exponents[e].fatigue_choice, q, settings.test_duration_s);
      const double x = demanded_fatigue(envelope_at(exponents[e].by_field, r),
                                        params.fatigue_exponent, settings.margin_db,
                                        settings.life_factor);
      req.required_fatigue[e][r] = x;
      const double response = response_for_fatigue(x, fn[r], params);
      const double r2 = response * response;
      if (!(r2 >= 0.0)) known = false;
      if (r2 > req.required_r2[r]) {
        req.required_r2[r] = r2;
        req.deciding[r] = static_cast<int>(e);
      }
    }
    if (!known) req.required_r2[r] = NAN;
  }
  return req;
}

}  // namespace kolmaren::tailor
