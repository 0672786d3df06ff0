// The tailored test judged against the fields as kolmaren-compare judges a
// test: from the values as the result files print them, per natural
// frequency within the band.
#pragma once

#include <cmath>
#include <optional>
#include <vector>

#include "tailor/fields.h"
#include "spectrum/analysis.h"

namespace kolmaren::tailor {

struct MarginSettings {
  double test_duration_s = 0.0;
  double margin_db = 0.0;
  double life_factor = 1.0;
  double band_lo_hz = 0.0;
  double band_hi_hz = 0.0;
  bool printed = false;  // the test's values as its files print them (else exact)
};

// The fatigue margin (20 / b) log10(D_test / D_fields) dB of one exponent
// at its smallest over the judged rows.
struct FatigueMargin {
  double exponent = 0.0;
  double smallest_db = INFINITY;
  double fn = 0.0;
  double required_db = 0.0;  // margin + (20 / b) log10(life factor)
};

// A margin 20 log10(test / fields) dB at its smallest, and where.
struct LeastMargin {
  double db = INFINITY;
  double fn = 0.0;
};

struct Margins {
  int rows_judged = 0;
  std::vector<FatigueMargin> fatigue;  // one per exponent
  LeastMargin smallest_vrs;            // response R
  LeastMargin smallest_ers;            // extreme response, where it exists
  bool met = false;                    // every row meets every requirement
  // Extreme response R sqrt(2 ln(fn T)) of the test over the largest of the
  // fields', 20 log10 of the ratio, at its largest.
  std::optional<double> largest_ers_excess_db;
  double ers_fn = 0.0;
};

// Margins of the test (its response R per natural frequency, exact or the
// grid's, and its fatigue value per exponent from R, in the fields' order of
// exponents) over the fields.
Margins judge_margins(const std::vector<FieldRun>& fields, const std::vector<double>& fn,
                      const std::vector<double>& test_response, const std::vector<AnalysisParameters>& runs,
                      const MarginSettings& settings);

}  // namespace kolmaren::tailor
