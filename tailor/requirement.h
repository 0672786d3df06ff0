// What the test must reach: at every natural frequency within the band, the
// response whose fatigue value over the test duration equals the largest
// fatigue value of the fields, raised by the margin and the life factor.
#pragma once

#include <optional>
#include <vector>

#include "results/run_values.h"
#include "spectrum/exact_response.h"
#include "spectrum/analysis.h"

namespace kolmaren::tailor {

// The fatigue spectra of all fields for one fatigue exponent, each already
// for its field's duration; rows match the sweep's natural frequencies.
struct ExponentFatigue {
  int fatigue_choice = 1;                      // kolmaren's menu answer: 1 for 4.0, 2 for 6.4
  std::vector<std::vector<double>> by_field;   // fatigue value per field and row
};

struct RequirementSettings {
  double test_duration_s = 0.0;
  double margin_db = 0.0;     // as an equivalent PSD level
  double life_factor = 1.0;   // multiplies the damage to reach
  double band_lo_hz = 0.0;    // natural frequencies judged: within [lo, hi]
  double band_hi_hz = 0.0;
};

// The response spectrum of one field and the time it lasts.
struct FieldResponse {
  std::vector<double> response;  // R per row, GRMS
  double duration_s = 0.0;
  // A record's largest response peak per row, as measured in it; empty for
  // a kolmaren run, whose extreme response is R sqrt(2 ln(fn T)).
  std::vector<std::optional<double>> measured_peak = {};

  std::optional<double> extreme_at(std::size_t row, double fn) const {
    return measured_peak.empty() ? spectrum::extreme_response(response[row], fn, duration_s) : measured_peak[row];
  }
};

struct Requirement {
  std::vector<bool> judged;         // per row
  std::vector<double> required_r2;  // GRMS^2 per row, all metrics; 0 where not judged
  std::vector<std::vector<double>> required_fatigue;  // per exponent and row; 0 where not judged
  std::vector<double> required_response;  // R per row for the VRS and the extreme response
};

// Parameters of a kolmaren run with this exponent menu answer, damping
// (given as Q, as kolmaren's second damping format takes it) and duration.
AnalysisParameters run_parameters(int fatigue_choice, double q, double duration_s);

// The fatigue value a margin of margin_db dB (PSD) and a life factor demand
// of a value x: x L 10^(b margin / 20), since the value grows with R^b and
// R^2 with the PSD.
double demanded_fatigue(double x, double exponent, double margin_db, double life_factor);

// The response R (GRMS) whose fatigue value at fn over params.duration is x:
// the fatigue value grows as R^b, so R = (x / value at R = 1)^(1 / b).
double response_for_fatigue(double x, double fn, const AnalysisParameters& params);

// A value as the result files print it ("%10.5g"), read back: what every
// reader of the files sees.
double as_printed(double value);

using spectrum::extreme_response;

// What the test must reach at each row within the band, as kolmaren-compare
// judges a test against each field: its fatigue values the fields' largest,
// raised by the margin and the life factor; its response and its extreme
// response the fields' largest, raised by the margin.
Requirement field_requirement(const std::vector<double>& fn,
                              const std::vector<ExponentFatigue>& exponents,
                              const std::vector<FieldResponse>& fields, double q,
                              const RequirementSettings& settings);

}  // namespace kolmaren::tailor
