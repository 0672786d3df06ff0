// The judge: the margins of a test over a field environment at every
// natural frequency, per metric, the requirement they are judged against,
// the ranges that fall short, the over-test, the verdict and its exit
// status. kolmaren-compare shows it; kolmaren-tailor checks its profile by
// it, so that a tailored test is what kolmaren-compare calls covered.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/expected.h"
#include "judge/requirement.h"
#include "results/response_spectra.h"

namespace kolmaren::judge {

// The exit status of every program that gives a verdict.
inline constexpr int EXIT_COVERED = 0;
inline constexpr int EXIT_NOT_COVERED = 1;  // or covered only in part, or not for certain
inline constexpr int EXIT_CANNOT_JUDGE = 2;  // wrong input: no verdict

// One metric in one row: the field's and the test's values and the margin
// in dB, or why there is none.
struct Metric {
  double field = 0.0;
  double test = 0.0;
  std::optional<double> db;
  std::string why_not;  // when db is missing: "fn T too small", ...
};

// A fatigue exponent judged in both environments.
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
  // Judging printed spectra: the response of either side may be off by
  // more than about 2 % here, the 1 Hz grid sum's rule of thumb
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

// The largest margin of the test's extreme response over the field's in the
// judged rows: how far the test over-tests at its worst.
struct LargestExcess {
  double db = 0.0;
  double fn_hz = 0.0;
};

// The shock requirement's verdict (judge/shock.h): the test's shock
// response spectrum over the mission's shock SRS, row by row.
struct ShockMargin {
  double fn_hz = 0.0;
  double field_g = 0.0;  // the shock SRS, maximax
  double test_g = 0.0;   // the test's SRS (or extreme response)
  double db = 0.0;       // 20 log10(test / field)
  bool judged = false;   // inside the band
  bool meets = false;
};

struct ShockVerdict {
  std::string test;  // what the test's SRS is: "the shock test half-sine 30 G 11 ms, 3 shocks", ...
  bool by_shock_test = false;
  double required_db = 0.0;
  std::vector<ShockMargin> rows;
  std::optional<double> smallest_db;
  double smallest_fn_hz = 0.0;
  std::vector<FrequencyRange> short_of;

  bool covers() const { return smallest_db.has_value() && short_of.empty(); }
};

struct Comparison {
  std::vector<FatigueColumn> fatigue_columns;
  std::vector<Row> rows;
  std::vector<Smallest> smallest;  // VRS, ERS, then one per fatigue column
  int judged_rows = 0;
  FrequencyRange judged{0.0, 0.0};  // the first and last row judged
  // The band asked for (the requirement's, or the spectra's rows where it
  // leaves an end open), within kolmaren's natural frequencies; and whether
  // the rows judged reach both its ends, so that no natural frequency of
  // kolmaren's sweep inside it went unjudged.
  FrequencyRange asked{0.0, 0.0};
  bool whole_band = true;
  bool covered = false;  // no row falls short and none is doubtful
  std::vector<FrequencyRange> short_of;  // rows that fail any metric
  std::vector<FrequencyRange> overtest;
  std::optional<LargestExcess> largest_ers_excess;
  std::vector<FrequencyRange> grid_doubt;
  std::vector<FrequencyRange> doubtful;  // rows that meet it as printed, not for certain
  results::SpectraSource source = results::SpectraSource::exact;
  std::vector<std::string> not_judged;  // exponents or rows asked for that were not judged

  // The shock requirement's, where the field holds shocks.
  std::optional<ShockVerdict> shock;
  // Covered over the whole band asked, with nothing asked for left out, and
  // the shocks covered where there are any.
  bool covers() const { return covered && not_judged.empty() && whole_band && (!shock || shock->covers()); }
  int exit_status() const { return covers() ? EXIT_COVERED : EXIT_NOT_COVERED; }
  const Smallest* smallest_of(const std::string& metric) const;
};

// Where the 1 Hz grid sum's printed values may err, per row of the spectra
// judged: each side's error bound as a fraction of R (0 where exact, +inf
// where unknown), and whether either may be off by more than about 2 %.
// Empty for spectra computed exactly.
struct GridBounds {
  std::vector<double> field_error;
  std::vector<double> test_error;
  std::vector<bool> flagged;
};

// The test's spectra against the field's, row by row: both must hold the
// same natural frequencies at the same Q (the callers check what their
// inputs allow them to name). `fn_text` gives each row as the files print
// it (empty: "%lf"). Refused when no row lies in the band or none judged
// has a response in both.
Expected<Comparison> judge(const results::ResponseSpectra& field, const results::ResponseSpectra& test,
                           const Requirement& requirement, const GridBounds& grid = {},
                           const std::vector<std::string>& fn_text = {});

// Empty when the rows judged reach both ends of the band asked; else
// "judged over 20.00-988.00 Hz only, not the whole band asked,
// 20.00-2000.00 Hz", which every verdict on it carries.
std::string band_judged_text(const Comparison& comparison);

}  // namespace kolmaren::judge
