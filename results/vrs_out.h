// The fields of vrs.out, the text report of a run: the damping line, the
// input table, the overall-acceleration line and the response rows, each
// with the line it was found on.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolmaren::results {

// The value after "<key> =" on a report line.
struct ReportField {
  int line = 0;                 // 0: the report has no such line
  std::string text;             // as printed, e.g. "0.050"
  std::optional<double> value;  // when `text` is a number
};

// One row of the input table: breakpoint frequency and level, and for all
// rows but the first the log-log slope and the slope in dB per octave of the
// segment that ends at it.
struct InputRow {
  int line = 0;
  double freq_hz = 0.0;
  double level = 0.0;
  std::optional<double> slope;
  std::optional<double> db_per_octave;
};

// One response row: natural frequency, RMS response and three sigma, as
// printed with two and three decimals.
struct ResponseRow {
  int line = 0;
  double fn_hz = 0.0;
  double grms = 0.0;
  double three_sigma = 0.0;
};

struct TableFault {
  int line = 0;
  std::string what;
};

struct VrsOut {
  ReportField damping;   // damping ratio
  ReportField overall;   // overall acceleration, GRMS
  std::vector<InputRow> input;
  std::vector<ResponseRow> response;
  std::vector<TableFault> faults;  // table lines that could not be read
};

VrsOut parse_vrs_out(std::string_view text);

}  // namespace kolmaren::results
