/*
 * Turns each kolmaren run directory into one CSV row and combines rows into statistic rows.
 * summarise_run loads the directory through the results loader, copies the printed values,
 * recomputes velocity and displacement from a.psd, finds the peaks and fatigue values, and
 * rescales the printed text for SI. statistic_row combines the numbers level_values parses back,
 * column by column on level_db_scales's scales. csv_header and csv_line share one column order:
 * twelve fixed columns, fatigue cells frequency by frequency and exponent by exponent, then state.
 */
#include "summary/summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "results/run_directory.h"
#include "results/text.h"
#include "spectrum/analysis.h"
#include "spectrum/decibels.h"

namespace kolmaren::summary {

namespace {

using results::formatted;

// The columns before the fatigue values, named with their units.
std::vector<std::string> columns_before_fatigue(spectrum::UnitSystem units) {
  using namespace spectrum;
  const std::string rms = rms_acceleration_column(units);
  // The extreme response is a peak, not an RMS value, so its column takes the plain unit name
  // rather than the RMS one.
  const std::string peak = units == UnitSystem::si ? "m_per_s2" : "g";
  // Twelve names, in the order of csv_line's first twelve fields; a new column has to go into
  // both.
  return {"run",
          "overall_" + rms,
          std::string("overall_velocity_") + velocity_column(units),
          std::string("overall_displacement_") + displacement_column(units),
          "q",
          "duration_b4_s",
          "duration_b6p4_s",
          "max_response_" + rms,
          "max_response_fn_hz",
          "max_extreme_response_" + peak,
          "max_extreme_response_fn_hz",
          std::string("max_relative_displacement_") + displacement_column(units)};
}
constexpr const char* STATE_COLUMN = "state";

constexpr double EXPONENT_4 = 4.0;
constexpr double EXPONENT_6P4 = 6.4;

// a.psd prints levels with five significant digits, so values computed from
// it are good to four; vrs.txt prints five, rd_vrs.txt four.
constexpr const char* FROM_PSD = "%.4g";
constexpr const char* AS_VRS_TXT = "%.5g";
constexpr const char* AS_RD_VRS_TXT = "%.4g";
constexpr const char* Q_FORMAT = "%.4g";
constexpr const char* SECONDS_FORMAT = "%.6g";
// The same digits for values in other units (FROM_PSD and AS_RD_VRS_TXT
// keep four, AS_VRS_TXT five).
constexpr int FOUR_DIGITS = 4;
constexpr int FIVE_DIGITS = 5;
// A value read between two rows is good to the rows' own digits at best.
constexpr const char* INTERPOLATED = "%.4g";
// A statistic of printed values keeps no more digits than they have.
constexpr const char* STATISTIC_FORMAT = "%.4g";

// The overall velocity and displacement the run's console showed, computed
// again from the breakpoints a.psd holds: kolmaren writes them to no file.
void overall_motion(const std::vector<spectrum::PsdBreakpoint>& psd, SummaryRow& row) {
  // Kept across calls; each call rewrites n and the first n rows, so nothing of an earlier run is
  // read.
  static BreakpointTable table;  // fixed storage, as kolmaren's
  static MotionTables motion;
  // An empty a.psd, or more breakpoints than the table holds, leaves both cells empty rather than
  // computing from part of the spectrum.
  if (psd.empty() || psd.size() > static_cast<size_t>(MAX_POINTS)) return;
  table.n = static_cast<int>(psd.size());
  for (int i = 0; i < table.n; ++i) {
    table.freq[i] = psd[static_cast<size_t>(i)].freq_hz;
    table.level[i] = psd[static_cast<size_t>(i)].level;
  }
  apply_frequency_floor(table);
  OverallValues overall{};
  derive_velocity_displacement(table, motion, overall);
  row.overall_velocity_in_s = formatted(FROM_PSD, overall.velocity);
  row.overall_displacement_in = formatted(FROM_PSD, overall.displacement);
}

std::string fatigue_duration(const results::RunDirectory& run, double exponent) {
  const results::RunFatigue* file = run.fatigue_for(exponent);
  // Only a fit the files agree on gives a duration; a missing file or any other outcome leaves the
  // cell empty.
  if (file == nullptr || file->fit.outcome != results::DurationFit::Outcome::consistent) return "";
  return formatted(SECONDS_FORMAT, file->fit.seconds);
}

std::string trimmed(std::string_view text) {
  // Only spaces and tabs are trimmed: "  0.5\t" gives "0.5", and a text of blanks alone gives an
  // empty cell.
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// The row of the largest extreme response; rows without one (fn T below
// sqrt(e), or no duration) are passed over.
std::optional<size_t> largest_extreme(const std::vector<std::optional<double>>& extreme) {
  std::optional<size_t> best;
  for (size_t i = 0; i < extreme.size(); ++i) {
    // The strict comparison keeps the first of equal maxima, so the lowest row wins a tie.
    if (extreme[i] && (!best || *extreme[i] > *extreme[*best])) best = i;
  }
  return best;
}

void peaks(const results::RunDirectory& run, const results::ResponseSpectra& spectra, SummaryRow& row) {
  const auto& r = run.response_grms;
  if (!r.empty()) {
    // std::max_element also returns the first of equal maxima; its index picks the natural
    // frequency text of the same vrs.txt row.
    const size_t at = static_cast<size_t>(std::max_element(r.begin(), r.end()) - r.begin());
    row.max_response_grms = formatted(AS_VRS_TXT, r[at]);
    row.max_response_fn_hz = run.fn_text[at];
  }
  if (const std::optional<size_t> at = largest_extreme(spectra.extreme_response_grms);
      at && *at < run.fn_text.size()) {
    row.max_extreme_response_grms = formatted(AS_VRS_TXT, *spectra.extreme_response_grms[*at]);
    row.max_extreme_response_fn_hz = run.fn_text[*at];
  }
  const auto& d = run.relative_displacement_in;
  if (!d.empty()) row.max_relative_displacement_in = formatted(AS_RD_VRS_TXT, *std::max_element(d.begin(), d.end()));
}

void fatigue_at(const results::ResponseSpectra& spectra, const SummaryOptions& options, SummaryRow& row) {
  // Cleared and filled frequency by frequency, exponent by exponent, the order csv_header names
  // and in_units and level_db_scales walk.
  row.fatigue_at.clear();
  for (const double fn : options.at_hz) {
    for (const double exponent : options.exponents) {
      const results::FatigueSpectrum* fatigue = spectra.fatigue_for(exponent);
      // An exponent the run has no fatigue spectrum for, or a frequency value_at cannot place,
      // leaves its cell empty but keeps the row's width.
      const std::optional<double> value = fatigue ? value_at(spectra.fn_hz, fatigue->values, fn) : std::nullopt;
      row.fatigue_at.push_back(value ? formatted(INTERPOLATED, *value) : "");
    }
  }
}

// A frequency or an exponent as a column name holds it: 6.4 as 6p4.
std::string name_part(double value) {
  std::string text = formatted("%g", value);
  std::replace(text.begin(), text.end(), '.', 'p');
  return text;
}

std::optional<double> number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The whole text must be one finite number: "1.2 " with a trailing blank, "inf", and a value
  // strtod overflows to infinity are all rejected.
  if (*end != '\0' || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A value as printed, times `factor`, to the same significant digits.
void scale(std::string& text, double factor, int digits) {
  // A cell that is not a number, empty or a description, stays as it is. Example: "1.234" G times
  // 9.80665 at four digits gives 12.1014, printed "12.1".
  if (const std::optional<double> value = number(text)) text = formatted("%.*g", digits, *value * factor);
}

// The row's values in the units asked for, from G and inch.
void in_units(const SummaryOptions& options, SummaryRow& row) {
  const double acceleration = spectrum::acceleration_factor(options.units);
  scale(row.overall_grms, acceleration, FOUR_DIGITS);
  scale(row.overall_velocity_in_s, spectrum::velocity_factor(options.units), FOUR_DIGITS);
  scale(row.overall_displacement_in, spectrum::displacement_factor(options.units), FOUR_DIGITS);
  scale(row.max_response_grms, acceleration, FIVE_DIGITS);
  scale(row.max_extreme_response_grms, acceleration, FIVE_DIGITS);
  scale(row.max_relative_displacement_in, spectrum::displacement_factor(options.units), FOUR_DIGITS);
  size_t i = 0;
  for (size_t f = 0; f < options.at_hz.size(); ++f) {
    for (const double exponent : options.exponents) {
      // i walks fatigue_at in the order fatigue_at filled it; at b = 4 in SI the factor is
      // 9.80665^4, about 9249.
      scale(row.fatigue_at[i++], spectrum::fatigue_factor(options.units, exponent), FOUR_DIGITS);
    }
  }
}

std::string joined(const std::vector<std::string>& parts, const char* between) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : between) + part;
  return text;
}

}  // namespace

SummaryRow summarise_run(const std::filesystem::path& directory, const SummaryOptions& shown) {
  SummaryRow row;
  row.run = directory.string();
  // Sized before loading so that even a damaged run's line has every fatigue cell.
  row.fatigue_at.assign(shown.at_hz.size() * shown.exponents.size(), "");  // a damaged run's row is as wide
  results::LoadOptions options;
  options.q_required = false;  // a Q the files leave open is shown as its range
  options.record_psd_rows = false;  // a record's row shows what it measured
  const results::LoadedRunDirectory loaded = results::load_run_directory(directory, options);
  // A refused directory keeps readable false and only its run and state cells filled;
  // summary_status counts it as damaged.
  if (!loaded.run) {
    row.state = "damaged: " + loaded.error;
    return row;
  }
  const results::RunDirectory& run = *loaded.run;
  row.readable = true;
  row.overall_grms = trimmed(run.report.overall.text);
  overall_motion(run.psd, row);
  // A Q the files fix is printed as a number; otherwise q_description gives its range as text,
  // which in_units leaves as it is.
  row.q = run.q_value ? formatted(Q_FORMAT, *run.q_value) : results::q_description(run.q);
  row.duration_b4_s = fatigue_duration(run, EXPONENT_4);
  row.duration_b6p4_s = fatigue_duration(run, EXPONENT_6P4);
  const results::ResponseSpectra spectra = results::printed_spectra(run);
  peaks(run, spectra, row);
  fatigue_at(spectra, shown, row);
  // Rescaling works on the printed text after every value is in place, so G and inch runs keep the
  // files' own digits.
  if (shown.units != spectrum::UnitSystem::g_inch) in_units(shown, row);
  row.has_notes = !run.notes.empty();
  row.state = row.has_notes ? "complete; " + joined(run.notes, "; ") : "complete";
  return row;
}

std::string csv_field(std::string_view text) {
  // For example a,b becomes "a,b", and " x" is quoted for its leading blank; tabs at the ends are
  // not.
  const bool plain = text.find_first_of(",\"\r\n") == std::string_view::npos &&
                     (text.empty() || (text.front() != ' ' && text.back() != ' '));
  if (plain) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::optional<double> value_at(const std::vector<double>& fn_hz, const std::vector<double>& values, double at) {
  const size_t n = std::min(fn_hz.size(), values.size());
  for (size_t i = 0; i < n; ++i) {
    if (fn_hz[i] == at) return values[i] > 0.0 ? std::optional<double>(values[i]) : std::nullopt;
    // Only an ascending pair of rows can bracket at; a frequency below the first row or above the
    // last falls through to nullopt.
    if (i + 1 == n || !(fn_hz[i] < at && at < fn_hz[i + 1])) continue;
    if (!(values[i] > 0.0 && values[i + 1] > 0.0)) return std::nullopt;
    // A power law through both rows: 100 Hz at 1 and 200 Hz at 4 give slope 2, so 141.42 Hz reads
    // 1 × 1.4142² = 2.
    const double slope = std::log(values[i + 1] / values[i]) / std::log(fn_hz[i + 1] / fn_hz[i]);
    return values[i] * std::pow(at / fn_hz[i], slope);
  }
  return std::nullopt;
}

std::vector<std::optional<double>> level_values(const SummaryRow& row) {
  // Six amplitudes then the fatigue cells, the order of level_db_scales; parsed from the printed
  // text, so already in the chosen units.
  std::vector<std::optional<double>> values = {
      number(row.overall_grms),      number(row.overall_velocity_in_s),     number(row.overall_displacement_in),
      number(row.max_response_grms), number(row.max_extreme_response_grms), number(row.max_relative_displacement_in)};
  for (const std::string& value : row.fatigue_at) values.push_back(number(value));
  return values;
}

std::vector<double> level_db_scales(const SummaryOptions& options) {
  // With --at 50,100 and exponents 4 and 6.4 this gives ten scales: six amplitude ones, then four
  // fatigue ones.
  std::vector<double> scales(6, spectrum::AMPLITUDE_DB);
  for (size_t i = 0; i < options.at_hz.size(); ++i) {
    for (const double exponent : options.exponents) scales.push_back(spectrum::fatigue_db_scale(exponent));
  }
  return scales;
}

namespace {

// One column's statistic: every run must hold a value above 0.
std::string combined_column(const std::vector<std::vector<std::optional<double>>>& runs, size_t column,
                            double db_scale, const mission::Statistic& statistic, double k) {
  std::vector<double> values;
  for (const auto& run : runs) {
    // A single run without a positive value in this column empties it for the statistic; levels
    // are taken in dB, which no value at or below 0 has.
    if (column >= run.size() || !run[column] || !(*run[column] > 0.0)) return "";
    values.push_back(*run[column]);
  }
  if (values.empty()) return "";
  return formatted(STATISTIC_FORMAT, mission::combine_levels(values, db_scale, statistic, k));
}

}  // namespace

SummaryRow statistic_row(const std::vector<std::vector<std::optional<double>>>& runs,
                         const SummaryOptions& options, const mission::Statistic& statistic) {
  SummaryRow row;
  row.run = statistic.text;
  row.readable = true;
  const int n = static_cast<int>(runs.size());
  const bool tolerance = statistic.kind == mission::Statistic::Kind::tolerance_limit;
  const std::string of_runs = statistic.text + " of " + std::to_string(n) + (n == 1 ? " run" : " runs");
  // An envelope works from one run, a tolerance limit needs two; either way the row keeps the full
  // fatigue width.
  if (n == 0 || (tolerance && n < 2)) {
    row.state = of_runs + ": " + (tolerance ? "a tolerance limit needs two runs or more" : "no run to combine");
    row.fatigue_at.assign(options.at_hz.size() * options.exponents.size(), "");
    return row;
  }
  const double k = tolerance ? mission::tolerance_factor(n, statistic.coverage, statistic.confidence) : 0.0;
  const std::vector<double> scales = level_db_scales(options);
  std::vector<std::string> columns;
  // One cell per scale, so the columns line up with level_values: indices 0 to 5 are the
  // amplitudes, 6 on the fatigue cells.
  for (size_t c = 0; c < scales.size(); ++c) columns.push_back(combined_column(runs, c, scales[c], statistic, k));
  row.overall_grms = columns[0];
  row.overall_velocity_in_s = columns[1];
  row.overall_displacement_in = columns[2];
  row.max_response_grms = columns[3];
  row.max_extreme_response_grms = columns[4];
  row.max_relative_displacement_in = columns[5];
  row.fatigue_at.assign(columns.begin() + 6, columns.end());
  row.state = tolerance ? of_runs + formatted(", k = %.4g", k) : of_runs;
  return row;
}

std::string csv_header(const SummaryOptions& options) {
  std::vector<std::string> names = columns_before_fatigue(options.units);
  for (const double fn : options.at_hz) {
    for (const double exponent : options.exponents) {
      names.push_back("fatigue_b" + name_part(exponent) + "_at_" + name_part(fn) + "_hz");
    }
  }
  names.push_back(STATE_COLUMN);
  return joined(names, ",") + "\n";
}

std::string csv_line(const SummaryRow& row) {
  std::vector<std::string> fields = {
      row.run,           row.overall_grms,      row.overall_velocity_in_s, row.overall_displacement_in,
      row.q,             row.duration_b4_s,     row.duration_b6p4_s,       row.max_response_grms,
      row.max_response_fn_hz, row.max_extreme_response_grms, row.max_extreme_response_fn_hz,
      row.max_relative_displacement_in};
  fields.insert(fields.end(), row.fatigue_at.begin(), row.fatigue_at.end());
  fields.push_back(row.state);
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) line += (i == 0 ? "" : ",") + csv_field(fields[i]);
  return line + "\n";
}

std::optional<std::string> RunList::next() {
  // Empty lines loop back here; once error_ is set every later call returns nullopt without
  // reading.
  while (error_.empty()) {
    std::string path;
    int c = 0;
    // Read a byte at a time, so a line is bounded before it is held; end of file also ends a last
    // line that has no line end.
    while ((c = std::getc(in_)) != EOF && c != '\n') {
      if (c == '\0') {
        error_ = name_ + " line " + std::to_string(line_ + 1) + ": a NUL byte, which no path holds; the rest of the list is refused";
        return std::nullopt;
      }
      // Checked before each byte is added: 4096 bytes, a carriage return included, pass, and the
      // 4097th refuses the list.
      if (path.size() == MAX_LISTED_PATH_BYTES) {
        error_ = name_ + " line " + std::to_string(line_ + 1) + ": longer than " +
                 std::to_string(MAX_LISTED_PATH_BYTES) + " bytes, which no path is; the rest of the list is refused";
        return std::nullopt;
      }
      path.push_back(static_cast<char>(c));
    }
    if (c == EOF && path.empty()) {
      if (std::ferror(in_)) error_ = name_ + ": cannot be read";
      return std::nullopt;
    }
    // line_ counts every line, empty ones too, so the numbers in messages are the stream's own;
    // before this, line_ + 1 is the current line.
    ++line_;
    if (!path.empty() && path.back() == '\r') path.pop_back();
    if (path.empty()) continue;
    if (runs_ == MAX_LISTED_RUNS) {
      error_ = name_ + " line " + std::to_string(line_) + ": more than " + std::to_string(MAX_LISTED_RUNS) +
               " run directories; the rest of the list is refused";
      return std::nullopt;
    }
    ++runs_;
    return path;
  }
  return std::nullopt;
}

int summary_status(const std::vector<SummaryRow>& rows) {
  const auto readable = std::count_if(rows.begin(), rows.end(), [](const SummaryRow& r) { return r.readable; });
  // No readable row, including no rows at all, gives 2; three rows with two readable give 1, as
  // does one readable row with notes.
  if (readable == 0) return 2;
  const bool notes = std::any_of(rows.begin(), rows.end(), [](const SummaryRow& r) { return r.has_notes; });
  return static_cast<size_t>(readable) < rows.size() || notes ? 1 : 0;
}

}  // namespace kolmaren::summary
