// The margins of a test over a field environment at every natural
// frequency, the requirement they are judged against, and the summary of
// what they show.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "compare/run.h"
#include "results/response_spectra.h"
#include "results/run_values.h"
#include "spectrum/exact_response.h"

namespace kolmaren::compare {

struct Requirement {
  double margin_db = 0.0;    // every metric
  double life_factor = 1.0;  // fatigue: the test must do this many field lives
  std::optional<double> band_low_hz;  // rows judged: fn in [low, high]
  std::optional<double> band_high_hz;
  double overtest_db = 6.0;  // test ERS above field ERS by more than this

  // The fatigue margin required with exponent b: the margin plus the life
  // factor as an equivalent PSD level, (20 / b) log10 L dB.
  double fatigue_db(double exponent) const;
  bool in_band(double fn_hz) const;
};

// One metric in one row: the field's and the test's values and the margin
// in dB, or why there is none.
struct Metric {
  double field = 0.0;
  double test = 0.0;
  std::optional<double> db;
  std::string why_not;  // when db is missing: "fn T too small", ...
};

// A fatigue exponent judged in both runs.
struct FatigueColumn {
  std::string exponent_text;  // "4" or "6.4"
  double exponent = 0.0;
  std::size_t field_index = 0;  // into the spectra's fatigue
  std::size_t test_index = 0;
};

struct Row {
  double fn_hz = 0.0;
  std::string fn_text;  // as vrs.txt prints it
  Metric vrs;           // R, GRMS
  Metric ers;           // extreme response, G
  std::vector<Metric> fatigue;  // damage values, one per FatigueColumn
  bool judged = false;  // inside the band
  bool meets = true;    // every margin it has meets the requirement
  bool overtest = false;
  // Judging printed spectra: the response of either run may be off by more
  // than about 2 % here, the 1 Hz grid sum's rule of thumb
  // (results/grid_accuracy.h).
  bool grid_doubt = false;
  // Judging printed spectra: the row meets the requirement as printed, but
  // the grid's error bound at this row could take a margin below it.
  bool doubtful = false;
};

// Consecutive rows, by their natural frequencies.
struct FrequencyRange {
  double low_hz;
  double high_hz;
};

// The smallest margin of one metric over the judged rows.
struct Smallest {
  std::string metric;                    // "VRS", "ERS", "fatigue b=4"
  double required_db = 0.0;
  std::optional<double> db;              // none when no judged row has one
  double fn_hz = 0.0;
  int rows_with_margin = 0;
  std::vector<FrequencyRange> short_of;  // judged rows below the requirement
};

struct Comparison {
  std::vector<FatigueColumn> fatigue_columns;
  std::vector<Row> rows;
  std::vector<Smallest> smallest;  // VRS, ERS, then one per fatigue column
  int judged_rows = 0;
  FrequencyRange judged{0.0, 0.0};  // the first and last row judged
  bool covered = false;  // no row falls short and none is doubtful
  std::vector<FrequencyRange> short_of;  // rows that fail any metric
  std::vector<FrequencyRange> overtest;
  std::vector<FrequencyRange> grid_doubt;
  std::vector<FrequencyRange> doubtful;  // rows that meet it as printed, not for certain
  results::SpectraSource source = results::SpectraSource::exact;
  std::vector<std::string> not_judged;  // exponents asked for that one run lacks (as printed)
};

// The two runs side by side, or the reason they cannot be compared.
struct ComparisonOutcome {
  std::optional<Comparison> comparison;
  std::string error;
};

ComparisonOutcome compare_runs(const RunFiles& field, const RunFiles& test, const Requirement& requirement);

}  // namespace kolmaren::compare
