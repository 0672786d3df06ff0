// What a run's result files tell beyond their columns: the duration behind
// a fatigue spectrum file and the run's Q. kolmaren writes neither as a
// number, but both follow from the files as printed, within what their
// printed digits allow.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "results/two_columns.h"
#include "results/vrs_out.h"

namespace kolmaren::results {

// The duration behind a fatigue spectrum file. For a row with R > 0 the
// fatigue value is x = fn T C sqrt(pi/2) R^b, so each such row gives
// T = x / (fn C sqrt(pi/2) R^b), R taken from vrs.txt. Each row allows the
// durations that its printed digits (fn with 6 decimals, x and R with 5
// significant digits) leave open; a file of the same run allows one duration
// on every row.
struct DurationFit {
  enum class Outcome {
    consistent,     // one duration fits every usable row
    inconsistent,   // the rows disagree: another run's file
    mismatch,       // other natural frequencies than vrs.txt
    no_usable_row,  // no row with R > 0 and a finite fatigue value
    unknown_exponent
  };
  Outcome outcome = Outcome::no_usable_row;
  double seconds = 0.0;  // the shortest decimal that fits every row
  double low = 0.0;      // every duration from low to high fits
  double high = 0.0;
  int rows_used = 0;
  std::string note;  // why not consistent, naming the lines
};

// The durations one row of a fatigue file allows with its vrs.txt row, for
// every row that tells one (R above 0, a finite fatigue value).
struct RowDuration {
  int line;         // the fatigue file's line
  double estimate;  // from the printed values as they stand
  double low;
  double high;
};

std::vector<RowDuration> row_durations(const TwoColumns& vrs_txt, const TwoColumns& fatigue, double exponent);

DurationFit infer_duration(const TwoColumns& vrs_txt, const TwoColumns& fatigue, double exponent);

// The number with the fewest significant digits in [low, high] (60 rather
// than 60.0004 when both fit); low when none shorter than 17 digits does.
double shortest_decimal_in(double low, double high);

// Q of a run, derived once: the fatigue file name gives its whole part (the
// fraction cut toward zero), the damping line ("%5.3lf") bounds it.
struct RunQ {
  std::optional<long> whole;       // from the fatigue file name
  std::optional<double> damping;   // from vrs.out, as printed
  std::string damping_text;
  double low = 0.0;                // Q lies in [low, high]
  double high = 0.0;
  bool bounded = false;            // low and high hold finite bounds
};

RunQ derive_q(const ReportField& damping, std::optional<long> whole_from_name);

// Q as one number: the damping as printed, kept within the bounds that the
// name and the printed digits allow (93 for a typed 93, whose damping prints
// as 0.005); nullopt when the files bound Q by nothing.
std::optional<double> single_q(const RunQ& q);

// False when the two runs' Q differ for certain: another whole part, or
// another damping as printed.
bool same_q(const RunQ& a, const RunQ& b);

// "10" or "15.15" (four digits) when Q is known to within one, "90.9091 to
// 111.111" otherwise,
// "unknown" without a damping line or a fatigue file name.
std::string q_description(const RunQ& q);

}  // namespace kolmaren::results
