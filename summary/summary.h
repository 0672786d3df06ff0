// One CSV row per kolmaren run directory, so that a campaign of runs becomes
// one spreadsheet: the overall values, Q, the durations of the fatigue files,
// the peaks of the response spectra, and the state of the run's files. Every
// run is read through the results library's run-directory loader; a run it
// refuses gets a row that says why.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mission/statistic.h"
#include "spectrum/units.h"

namespace kolmaren::summary {

// What a summary shows beyond the run's own columns: the fatigue value of
// each exponent at each natural frequency asked for (--at, --exponents),
// and the units of every value (--units; the column names say which).
struct SummaryOptions {
  std::vector<double> at_hz;
  std::vector<double> exponents = {4.0, 6.4};
  spectrum::UnitSystem units = spectrum::UnitSystem::g_inch;
};

// The row of one run; every value as the CSV shows it, empty where the run
// has none. The field names say G and inch; with SummaryOptions::units si
// they hold m/s², m/s and mm.
struct SummaryRow {
  std::string run;  // the directory as given
  bool readable = false;
  std::string overall_grms;              // vrs.out's overall acceleration, as printed
  std::string overall_velocity_in_s;     // inch/s RMS, from a.psd
  std::string overall_displacement_in;   // inch RMS, from a.psd
  std::string q;
  std::string duration_b4_s;             // the duration the b = 4 fatigue file was written for
  std::string duration_b6p4_s;           // the same for b = 6.4
  std::string max_response_grms;         // the largest vrs.txt value
  std::string max_response_fn_hz;        // its natural frequency, as vrs.txt prints it
  std::string max_extreme_response_grms;    // the largest extreme response R sqrt(2 ln(fn T))
  std::string max_extreme_response_fn_hz;  // its natural frequency, as vrs.txt prints it
  std::string max_relative_displacement_in;  // the largest rd_vrs.txt value
  // The fatigue value at each frequency of SummaryOptions::at_hz, for each
  // of its exponents (frequency by frequency); empty outside the run's
  // natural frequencies or for an exponent the run has no file of.
  std::vector<std::string> fatigue_at;
  std::string state;  // "complete", notes on files left out, or what is wrong
  bool has_notes = false;  // readable, but files were left out
};

SummaryRow summarise_run(const std::filesystem::path& directory, const SummaryOptions& options = {});

// The fatigue value at `fn_hz`, read log-log between the two natural
// frequencies of the spectrum around it (a value on a row is that row's);
// nullopt outside the spectrum's frequencies or where a value is not above 0.
std::optional<double> value_at(const std::vector<double>& fn_hz, const std::vector<double>& values, double fn_hz_at);

// The values of a row a statistic across runs combines, as the CSV prints
// them (nullopt where the row has none), and the dB scale of each: 20 for
// the amplitudes, 20 / b for the fatigue values, so that every one reads as
// an equivalent PSD level (mission/statistic.h).
std::vector<std::optional<double>> level_values(const SummaryRow& row);
std::vector<double> level_db_scales(const SummaryOptions& options);

// The row of a statistic across the readable runs' level_values: the
// envelope, or a tolerance limit (P95/50) on their levels. A column is
// left empty when some run lacks it or when a tolerance limit has fewer
// than two runs; the frequencies, Q and durations are the runs' own and
// stay empty. `run` names the statistic ("envelope", "p95/50").
SummaryRow statistic_row(const std::vector<std::vector<std::optional<double>>>& runs,
                         const SummaryOptions& options, const mission::Statistic& statistic);

// The first line of the CSV: the column names.
std::string csv_header(const SummaryOptions& options = {});
// One line of the CSV, ending in "\n".
std::string csv_line(const SummaryRow& row);
// A field as CSV holds it: in double quotes, quotes doubled, when it holds
// a comma, a quote, a line end or blanks at either end; as it is otherwise.
std::string csv_field(std::string_view text);

// A list of run directories read from a stream, one a line (a carriage
// return before the line end dropped, empty lines skipped), bounded: a line
// longer than any path the system opens, more runs than a campaign holds,
// or a NUL byte (no path holds one) refuses the rest of the list, since
// what follows is not a list of directories. Read one line at a time, so
// that a stream without end holds no more than one line in memory.
inline constexpr std::size_t MAX_LISTED_PATH_BYTES = 4096;  // PATH_MAX on Linux
inline constexpr long MAX_LISTED_RUNS = 100000;

class RunList {
 public:
  RunList(std::FILE* in, std::string name) : in_(in), name_(std::move(name)) {}
  // The next run directory; nullopt at the end of the list or when it is
  // refused, which error() then names with its line.
  std::optional<std::string> next();
  const std::string& error() const { return error_; }

 private:
  std::FILE* in_;
  std::string name_;
  long line_ = 0;
  long runs_ = 0;
  std::string error_;
};

// 0 when every run was read whole, 1 when some rows are damaged or a run
// had files left out, 2 when no run could be read.
int summary_status(const std::vector<SummaryRow>& rows);

}  // namespace kolmaren::summary
