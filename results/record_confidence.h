// How sure a record's measured values are: the confidence interval of each
// largest peak and each rainflow fatigue value of a kolmaren-record channel
// folder, found from the record's segments (record/confidence.h says how),
// and the reader that loads them back. Folders written before the file
// existed have none; they load as before.
//
// confidence.txt:
//   # kolmaren-record confidence intervals of the measured values
//   # level: <two-sided share, 0.9>
//   # segments: <count> of <seconds> s
//   # exponents: <b> [<b> ...]
//   # method: <how the intervals were found>
//   # rows: <count>
//   # columns: fn_hz peak_g peak_low_g peak_high_g fatigue_b<b> fatigue_low_b<b> fatigue_high_b<b>
//              fatigue_half_width_db_b<b>...
//   <one row per measured natural frequency; nan where a segment holds too
//    few cycles for an interval>
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/expected.h"

namespace kolmaren::results {

inline constexpr const char* RECORD_CONFIDENCE_FILE = "confidence.txt";
inline constexpr const char* RECORD_CONFIDENCE_TITLE = "# kolmaren-record confidence intervals of the measured values";

// A fatigue value with its interval: the bounds in the value's own units,
// and their distance from it as a fatigue margin's dB, (20 / b) log10 of the
// ratio (the same either way: the interval is symmetric in the logarithm).
struct FatigueInterval {
  double value = 0, low = 0, high = 0, half_width_db = 0;
};

struct RecordConfidenceRow {
  double fn_hz = 0;
  double peak_g = 0, peak_low_g = 0, peak_high_g = 0;  // the largest peak, G
  std::vector<FatigueInterval> fatigue;                // per exponent
  // How far the peak's bounds lie from it in dB (20 log10): below, above.
  double peak_db_below() const;
  double peak_db_above() const;
};

struct RecordConfidence {
  double level = 0.9;
  int segments = 0;
  double segment_s = 0;
  std::vector<double> exponents;
  std::string method;
  std::vector<RecordConfidenceRow> rows;
  // The row at a natural frequency (within the printing's rounding); null
  // when there is none.
  const RecordConfidenceRow* row_at(double fn_hz) const;
  // The index of exponent b; exponents.size() when there is none.
  std::size_t exponent_index(double b) const;
};

std::string format_record_confidence(const RecordConfidence& confidence);
Expected<RecordConfidence> parse_record_confidence(const std::string& text, const std::string& name);
Expected<RecordConfidence> read_record_confidence(const std::filesystem::path& file, const std::string& name);

}  // namespace kolmaren::results
