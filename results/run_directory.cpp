/*
 * Loads a kolmaren run directory into a RunDirectory and refuses it at the first inconsistency.
 * load_run_directory sends a record's channel folder to the record loader and otherwise runs
 * Loader::load. That method chains the checks in a fixed order: vrs.txt against the sweep,
 * tsvrs.txt and rd_vrs.txt against vrs.txt's rows, vrs.out, a.psd against vrs.in and vrs.out, the
 * cross-checks of printed values, the fatigue files, then Q and duration. Later steps read what
 * earlier ones stored in vrs_, psd_, rd_ and run_, so the order matters. printed_spectra and
 * exact_run_spectra turn a loaded run into ResponseSpectra, as printed or recomputed from its PSD.
 */
#include "results/run_directory.h"
#include "results/record_spectra.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <system_error>

#include "results/text.h"
#include "results/two_columns.h"
#include "spectrum/analysis.h"
#include "spectrum/sweep.h"
#include "results/row_formats.h"

namespace kolmaren::results {
namespace {

namespace fs = std::filesystem;

// Room for the rounding of the comparisons below, far under the printing's.
constexpr double ARITHMETIC_SLACK = 1e-9;
// tsvrs.txt holds 3 R.
constexpr double THREE_SIGMA = 3.0;
// Searched for in vrs.out's lines after the first damping line; only a match followed by '='
// counts as a second damping line.
constexpr const char* DAMPING_KEY = "damping";
// The overall acceleration recomputed from a.psd moves with the rounding of
// its frequencies (six decimals) as well as its levels; this covers the
// former, which the levels' bounds do not.
constexpr double OVERALL_FREQUENCY_SLACK = 1e-4;
// rd_vrs.txt divides the displacement sum's root by (2 pi)^2 and multiplies
// by one G in inch/s^2.
constexpr double RD_TO_G_HZ2 = 4.0 * PI * PI / G_IN_PER_S2;

// Half a unit in the last place of a number as printed ("0.031603",
// "1.058e-02", "2.3985e+08"): how far the value behind it may lie.
double half_unit(std::string_view token) {
  // Without an exponent, find_first_of gives npos and substr keeps the whole token as mantissa.
  const std::size_t e = token.find_first_of("eE");
  const std::string_view mantissa = token.substr(0, e);
  int exponent = 0;
  if (e != std::string_view::npos) {
    const std::optional<double> power = parse_number(token.substr(e + 1));
    // An unreadable exponent gives a zero half unit, so only the arithmetic slack and the other
    // value's half unit remain for the comparison.
    if (!power || !std::isfinite(*power)) return 0.0;
    exponent = static_cast<int>(*power);
  }
  const std::size_t point = mantissa.find('.');
  // Decimals after the point in the mantissa: "2.3985e+08" has 4, with exponent 8, so half a unit
  // is 0.5e4 = 5000.
  const int decimals = point == std::string_view::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
  // "1.058e-02": 3 decimals, exponent -2, half unit 0.5e-5; "0.031603": 6 decimals, half unit
  // 0.5e-6.
  return 0.5 * std::pow(10.0, exponent - decimals);
}

// Half a unit in the last place of a number printed with %g of `digits`
// significant digits, which drops trailing zeros: "12" stands for 12.000
// and "0" for exactly 0, not for anything within half a unit.
double half_unit_g(std::string_view token, int digits) {
  const std::optional<double> value = parse_number(token);
  if (!value || !std::isfinite(*value)) return 0.0;
  if (*value == 0.0) return 0.0;
  const double magnitude = std::floor(std::log10(std::fabs(*value)));
  // The smaller of the two readings: "12" with 5 digits gives 0.5 from its decimals but 0.5e-3
  // from its magnitude (floor(log10 12) = 1, 0.5 * 10^(1-4)), so 0.0005.
  return std::min(half_unit(token), 0.5 * std::pow(10.0, magnitude - (digits - 1)));
}

// Five significant digits, the "%10.5g" value columns of vrs.txt, tsvrs.txt, a.psd's levels and
// the fatigue files.
double half_g(const std::string& token) { return half_unit_g(token, VALUE_DIGITS); }

// Two printed values of one quantity agree when the ranges their printed
// digits leave open meet.
bool agree(double a, double a_half, double b, double b_half) {
  // The slack is 1e-9 of the larger magnitude, which absorbs the rounding of products such as
  // three times a response without widening the printed ranges noticeably.
  const double slack = ARITHMETIC_SLACK * std::max(std::fabs(a), std::fabs(b));
  return std::fabs(a - b) <= a_half + b_half + slack;
}

// Numbers that only appear in messages, at six significant digits.
std::string number_text(double value) { return formatted("%.6g", value); }

// Reads the run's files one check at a time; the first failure is the
// run's error and every later step is skipped.
class Loader {
 public:
  // The directory text is stored first so that even a refusal before any file is read can name it.
  Loader(const fs::path& directory, const LoadOptions& options) : dir_(directory), options_(options) {
    run_.directory = directory.string();
  }

  LoadedRunDirectory load();

 private:
  bool failed() const { return !error_.empty(); }
  // Only the first message is kept, and false is returned, so a check can end with return
  // fail(...) and later failures cannot overwrite the cause.
  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }
  std::string label(const std::string& file) const { return file_label(dir_, file); }
  std::string line_of(const std::string& file, int line) const { return at_line(label(file), line); }

  std::optional<std::string> whole_text(const std::string& file);
  std::optional<TwoColumns> columns(const std::string& file, std::size_t most_rows);
  bool same_rows_as_vrs(const std::string& file, const TwoColumns& columns);
  bool nothing_negative(const std::string& file, const TwoColumns& columns, const char* what);

  bool read_vrs();
  bool read_three_sigma();
  bool read_displacement();
  bool read_report();
  bool read_psd();
  bool psd_matches_vrs_in();
  bool psd_matches_report();
  bool response_matches_report();
  bool overall_matches_psd();
  bool displacement_fits_response();
  bool read_fatigue_files();
  bool blame_inconsistency(const std::vector<std::pair<std::string, TwoColumns>>& inconsistent);
  bool one_runs_fatigue_files(const std::vector<RunFatigue>& files);
  bool settle_q();
  void settle_duration();

  // The folder every file name is resolved against.
  fs::path dir_;
  LoadOptions options_;
  RunDirectory run_;
  // vrs.txt's rows: the reference that every other file's row count, row frequencies and values
  // are compared with, so read_vrs must succeed before any of them.
  TwoColumns vrs_;
  // a.psd's rows with their printed texts, which give the half units of the cross-checks.
  TwoColumns psd_;
  // Kept for displacement_fits_response, which needs the printed texts as well as the values.
  TwoColumns rd_;  // rd_vrs.txt
  std::string error_;
};

// Refuses in order: a file that cannot be read, an overlong line, then a text fault reported at
// its own line.
std::optional<std::string> Loader::whole_text(const std::string& file) {
  FileText read = read_text_file(dir_ / file, label(file));
  // The comma operator records the failure and yields nullopt; fail's false is discarded.
  if (!read.text) return fail(read.message), std::nullopt;
  const std::string& text = *read.text;
  if (const std::string long_one = long_line(text, label(file)); !long_one.empty()) {
    return fail(long_one), std::nullopt;
  }
  if (const std::optional<TextFault> fault = unwhole_text(text)) {
    return fail(at_line(label(file), fault->line) + fault->what), std::nullopt;
  }
  return std::move(read.text);
}

// The row cap is applied to the count of line ends before parsing, so a file far longer than
// kolmaren writes is refused without parsing it.
std::optional<TwoColumns> Loader::columns(const std::string& file, std::size_t most_rows) {
  const std::optional<std::string> text = whole_text(file);
  if (!text) return std::nullopt;
  const std::size_t rows = static_cast<std::size_t>(std::count(text->begin(), text->end(), '\n'));
  if (rows > most_rows) {
    return fail(label(file) + ": " + std::to_string(rows) + " lines, more than kolmaren writes (" +
                std::to_string(most_rows) + "); refused"),
           std::nullopt;
  }
  TwoColumns read = parse_two_columns(*text);
  for (const ColumnLine& line : read.lines) {
    // A line that did not parse is refused with the parser's fault text at that line.
    if (!line.read) return fail(at_line(label(file), line.line) + line.fault), std::nullopt;
    // Both columns are checked, each with its own printed text for the message, so inf or nan in
    // either refuses the file.
    for (const auto& [value, text_of] : {std::pair{line.x, &line.x_text}, std::pair{line.y, &line.y_text}}) {
      if (!std::isfinite(value)) {
        return fail(at_line(label(file), line.line) + "'" + *text_of + "' is not a finite number"), std::nullopt;
      }
    }
  }
  // A file with no rows passes the loops above vacuously and is refused here.
  if (read.lines.empty()) return fail(label(file) + ": empty file"), std::nullopt;
  return read;
}

// Compares the frequency texts, not their values, so a row counts as the same only when printed
// identically to vrs.txt's. The common rows are checked first: a wrong frequency is named at its
// line before a row count that differs is reported. A file matching vrs.txt's first 3 of 4 rows
// gets the "not whole" message.
bool Loader::same_rows_as_vrs(const std::string& file, const TwoColumns& columns) {
  const std::size_t n = std::min(columns.lines.size(), vrs_.lines.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (columns.lines[i].x_text != vrs_.lines[i].x_text) {
      return fail(at_line(label(file), columns.lines[i].line) + "natural frequency " + columns.lines[i].x_text +
                  " Hz where " + line_of(VRS_TXT_FILE, vrs_.lines[i].line) + "has " + vrs_.lines[i].x_text + " Hz");
    }
  }
  if (columns.lines.size() != vrs_.lines.size()) {
    return fail(label(file) + ": " + std::to_string(columns.lines.size()) + " rows where vrs.txt has " +
                std::to_string(vrs_.lines.size()) + ": the file is not whole");
  }
  return true;
}

bool Loader::nothing_negative(const std::string& file, const TwoColumns& columns, const char* what) {
  for (const ColumnLine& line : columns.lines) {
    // Zero passes; only values below zero are refused.
    if (line.y < 0.0) return fail(at_line(label(file), line.line) + "a negative " + what + " (" + line.y_text + ")");
  }
  return true;
}

// vrs.txt: kolmaren's natural frequencies, as its sweep prints them, and a
// response at each.
bool Loader::read_vrs() {
  const std::vector<double> sweep = spectrum::natural_frequencies();
  // The sweep's length caps the line count, so the loop below never indexes past the sweep.
  std::optional<TwoColumns> vrs = columns(VRS_TXT_FILE, sweep.size());
  if (!vrs || !nothing_negative(VRS_TXT_FILE, *vrs, "response")) return false;
  vrs_ = std::move(*vrs);
  for (std::size_t i = 0; i < vrs_.lines.size(); ++i) {
    const ColumnLine& line = vrs_.lines[i];
    // The text kolmaren prints for the sweep value at six decimals; the file's text must equal it
    // character for character.
    const std::string expected = formatted(FREQUENCY_COLUMN, sweep[i]);
    if (line.x_text != expected) {
      return fail(at_line(label(VRS_TXT_FILE), line.line) + "natural frequency " + line.x_text +
                  " Hz where kolmaren's sweep has " + expected + " Hz");
    }
    // The parallel row arrays of run_ fill as rows pass; a later failure refuses the whole run, so
    // partial arrays are never returned.
    run_.fn_hz.push_back(line.x);
    run_.fn_text.push_back(line.x_text);
    run_.fn_line.push_back(line.line);
    run_.response_grms.push_back(line.y);
  }
  // Checked after the loop, so a file cut short is refused as not whole, while a wrong frequency
  // inside it is named first.
  if (vrs_.lines.size() != sweep.size()) {
    return fail(label(VRS_TXT_FILE) + ": " + std::to_string(vrs_.lines.size()) + " rows where kolmaren's sweep has " +
                std::to_string(sweep.size()) + ": the file is not whole");
  }
  return true;
}

// tsvrs.txt holds 3 R of the same rows.
bool Loader::read_three_sigma() {
  // The cap is vrs.txt's row count, so read_vrs must have run.
  const std::optional<TwoColumns> ts = columns(TSVRS_TXT_FILE, vrs_.lines.size());
  if (!ts || !same_rows_as_vrs(TSVRS_TXT_FILE, *ts)) return false;
  for (std::size_t i = 0; i < ts->lines.size(); ++i) {
    const ColumnLine& three = ts->lines[i];
    const ColumnLine& one = vrs_.lines[i];
    // Three times vrs.txt's response with three times its half unit: "4.115" (half 0.00005) gives
    // 12.345 ± 0.00015, and tsvrs.txt's "12.345" (half 0.0005) agrees when the two differ by at
    // most 0.00065 plus the slack.
    if (!agree(three.y, half_g(three.y_text), THREE_SIGMA * one.y, THREE_SIGMA * half_g(one.y_text))) {
      return fail(at_line(label(VRS_TXT_FILE), one.line) + "response " + one.y_text + " does not fit " +
                  at_line(label(TSVRS_TXT_FILE), three.line) + "3 sigma " + three.y_text +
                  ": one of them was changed");
    }
    run_.three_sigma_grms.push_back(three.y);
  }
  return true;
}

bool Loader::read_displacement() {
  std::optional<TwoColumns> rd = columns(RD_VRS_TXT_FILE, vrs_.lines.size());
  if (!rd || !same_rows_as_vrs(RD_VRS_TXT_FILE, *rd) ||
      !nothing_negative(RD_VRS_TXT_FILE, *rd, "relative displacement")) {
    return false;
  }
  for (const ColumnLine& line : rd->lines) run_.relative_displacement_in.push_back(line.y);
  // rd_ is filled only after all three checks pass.
  rd_ = std::move(*rd);
  return true;
}

// vrs.out: its tables read, one damping line with a possible value, the
// overall acceleration.
bool Loader::read_report() {
  const std::optional<std::string> text = whole_text(VRS_OUT_FILE);
  if (!text) return false;
  // The parsed report is kept in run_ because later checks read its damping, overall, input and
  // response tables.
  run_.report = parse_vrs_out(*text);
  const VrsOut& report = run_.report;
  const std::string name = label(VRS_OUT_FILE);
  if (!report.faults.empty()) return fail(at_line(name, report.faults.front().line) + report.faults.front().what);
  // A line number of 0 means the parser found no damping line.
  if (report.damping.line == 0) return fail(name + ": no 'damping =' line");
  const std::vector<std::string_view> lines = lines_of(*text);
  // The loop starts at index damping.line, a 1-based number, which is the 0-based index of the
  // line after the first damping line, so that line itself is skipped.
  for (std::size_t i = static_cast<std::size_t>(report.damping.line); i < lines.size(); ++i) {
    const std::size_t at = lines[i].find(DAMPING_KEY);
    if (at == std::string_view::npos) continue;
    const std::string_view rest = lines[i].substr(at + std::string_view(DAMPING_KEY).size());
    const std::size_t first = rest.find_first_not_of(" \t\r");
    // Blanks, tabs and carriage returns may stand between the word and '='; a mention of damping
    // without '=' is passed over.
    if (first != std::string_view::npos && rest[first] == '=') {
      // i + 1 turns the 0-based index back into a 1-based line number.
      return fail(at_line(name, static_cast<int>(i) + 1) + "a second damping line (the first is line " +
                  std::to_string(report.damping.line) + "): two runs' reports in one");
    }
  }
  if (!report.damping.value) {
    return fail(at_line(name, report.damping.line) + "damping '" + report.damping.text + "' is not a number");
  }
  // Zero passes; infinity, NaN and negative ratios are refused.
  if (!std::isfinite(*report.damping.value) || *report.damping.value < 0.0) {
    return fail(at_line(name, report.damping.line) + "damping '" + report.damping.text +
                "' is not a possible damping ratio");
  }
  if (report.overall.line == 0) return fail(name + ": no 'Overall acceleration =' line");
  if (!report.overall.value) {
    return fail(at_line(name, report.overall.line) + "overall acceleration '" + report.overall.text +
                "' is not a number");
  }
  if (!std::isfinite(*report.overall.value) || *report.overall.value < 0.0) {
    return fail(at_line(name, report.overall.line) + "overall acceleration '" + report.overall.text +
                "' is not a possible value");
  }
  // Stored only after every check on it has passed.
  run_.overall_grms = *report.overall.value;
  return true;
}

bool Loader::read_psd() {
  const std::optional<TwoColumns> psd = columns(A_PSD_FILE, static_cast<std::size_t>(MAX_POINTS));
  if (!psd) return false;
  psd_ = std::move(*psd);
  for (const ColumnLine& line : psd_.lines) run_.psd.push_back({line.x, line.y});
  // A problem with the PSD is recorded, not refused: the printed comparisons still run, and the
  // checks that need a well-formed log-log PSD skip themselves when this text is not empty.
  run_.psd_problem = spectrum::psd_problem(run_.psd);
  // Both comparisons need psd_ and run_.psd, filled just above.
  return psd_matches_vrs_in() && psd_matches_report();
}

// vrs.in echoes the breakpoints as a.psd does, with 4 significant digits.
bool Loader::psd_matches_vrs_in() {
  const std::optional<TwoColumns> echo = columns(VRS_IN_FILE, static_cast<std::size_t>(MAX_POINTS));
  if (!echo) return false;
  const TwoColumns* psd = &psd_;
  // The counts are compared before any row, so the loop below indexes both files within range.
  if (echo->lines.size() != psd->lines.size()) {
    return fail(label(A_PSD_FILE) + ": " + std::to_string(psd->lines.size()) + " breakpoints where " +
                label(VRS_IN_FILE) + " has " + std::to_string(echo->lines.size()));
  }
  for (std::size_t i = 0; i < echo->lines.size(); ++i) {
    const ColumnLine& a = psd->lines[i];
    const ColumnLine& b = echo->lines[i];
    // a.psd's frequency keeps its trailing zeros and takes half_unit; vrs.in's four significant
    // digits take half_unit_g. "20.000000" (0.5e-6) against "20" (0.005) agree within about
    // 0.0050005.
    if (!agree(a.x, half_unit(a.x_text), b.x, half_unit_g(b.x_text, VRS_IN_DIGITS)) ||
        !agree(a.y, half_g(a.y_text), b.y, half_unit_g(b.y_text, VRS_IN_DIGITS))) {
      return fail(at_line(label(A_PSD_FILE), a.line) + a.x_text + " Hz " + a.y_text + " G^2/Hz does not fit " +
                  at_line(label(VRS_IN_FILE), b.line) + b.x_text + " Hz " + b.y_text + " G^2/Hz");
    }
  }
  return true;
}

// The input table of vrs.out prints the breakpoints once more.
bool Loader::psd_matches_report() {
  const std::vector<InputRow>& input = run_.report.input;
  // Also keeps the loop below within psd_'s rows, which match run_.psd one to one.
  if (input.size() != run_.psd.size()) {
    return fail(label(A_PSD_FILE) + ": " + std::to_string(run_.psd.size()) + " breakpoints where the input table of " +
                label(VRS_OUT_FILE) + " has " + std::to_string(input.size()));
  }
  const TwoColumns* psd = &psd_;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const ColumnLine& a = psd->lines[i];
    // The table shows the frequency after the floor that keeps log10 finite.
    const double floored = std::max(a.x, FREQ_FLOOR_HZ);
    // vrs.out's table keeps one decimal of frequency (0.05) and six of level (0.5e-6); a.psd's own
    // printed digits add their half units.
    if (!agree(floored, half_unit(a.x_text), input[i].freq_hz, INPUT_FREQUENCY_HALF_UNIT) ||
        !agree(a.y, half_g(a.y_text), input[i].level, INPUT_LEVEL_HALF_UNIT)) {
      return fail(at_line(label(A_PSD_FILE), a.line) + a.x_text + " Hz " + a.y_text + " G^2/Hz does not fit " +
                  at_line(label(VRS_OUT_FILE), input[i].line) + number_text(input[i].freq_hz) + " Hz " +
                  number_text(input[i].level) + " G^2/Hz");
    }
  }
  return true;
}

// The response table of vrs.out prints vrs.txt's rows once more.
bool Loader::response_matches_report() {
  const std::vector<ResponseRow>& table = run_.report.response;
  // Counts first, so the loop indexes vrs_ within range.
  if (table.size() != vrs_.lines.size()) {
    return fail(label(VRS_OUT_FILE) + ": " + std::to_string(table.size()) + " response rows where vrs.txt has " +
                std::to_string(vrs_.lines.size()) + ": the file is not whole");
  }
  for (std::size_t i = 0; i < table.size(); ++i) {
    const ColumnLine& line = vrs_.lines[i];
    if (!agree(line.x, half_unit(line.x_text), table[i].fn_hz, RESPONSE_FN_HALF_UNIT) ||
        !agree(line.y, half_g(line.y_text), table[i].grms, RESPONSE_HALF_UNIT)) {
      return fail(at_line(label(VRS_TXT_FILE), line.line) + line.x_text + " Hz " + line.y_text + " GRMS does not fit " +
                  at_line(label(VRS_OUT_FILE), table[i].line) + formatted("%.2f Hz %.3f GRMS", table[i].fn_hz, table[i].grms) +
                  ": one of them was changed");
    }
    // The table's 3-sigma column keeps three decimals, so its half unit is fixed; vrs.txt's side
    // is three times its response and half unit.
    if (!agree(table[i].three_sigma, RESPONSE_HALF_UNIT, THREE_SIGMA * line.y, THREE_SIGMA * half_g(line.y_text))) {
      return fail(at_line(label(VRS_OUT_FILE), table[i].line) + formatted("3 sigma %.3f", table[i].three_sigma) +
                  " is not three times " + at_line(label(VRS_TXT_FILE), line.line) + "response " + line.y_text +
                  ": one of them was changed");
    }
  }
  return true;
}

// vrs.out's overall acceleration is the RMS of a.psd's breakpoints as
// entered: recomputed from a.psd's levels at either end of their printed
// digits, it must fall within reach of the printed value. Only a PSD the
// log-log area is defined for (positive levels, rising frequencies) is
// checked; the area grows with every level, so the two ends bound it.
bool Loader::overall_matches_psd() {
  // The log-log area is not defined for such a PSD, so no bound can be computed.
  if (!run_.psd_problem.empty()) return true;
  // table carries the breakpoints as printed; low and high carry each level lowered and raised by
  // half a unit of its printed digits.
  auto table = std::make_unique<BreakpointTable>();
  auto low = std::make_unique<double[]>(run_.psd.size());
  auto high = std::make_unique<double[]>(run_.psd.size());
  table->n = static_cast<int>(run_.psd.size());
  for (std::size_t i = 0; i < run_.psd.size(); ++i) {
    const double half = half_g(psd_.lines[i].y_text);
    table->freq[i] = run_.psd[i].freq_hz;
    table->level[i] = run_.psd[i].level;
    // Clamped at zero, so a level printed smaller than its half unit still gives a level the area
    // can take.
    low[i] = std::max(0.0, run_.psd[i].level - half);
    high[i] = run_.psd[i].level + half;
  }
  // Both ends widen by 1e-4 relative, for the frequencies' rounding that the level bounds do not
  // cover.
  const double least = overall_rms(*table, low.get()) * (1.0 - OVERALL_FREQUENCY_SLACK);
  const double most = overall_rms(*table, high.get()) * (1.0 + OVERALL_FREQUENCY_SLACK);
  const double printed = run_.overall_grms;
  // Accepted when the printed value's own half-unit range meets [least, most]: with least 5.999
  // and most 6.002, a printed "6.004" reaches down only to 6.0035 and is refused.
  if (printed + OVERALL_HALF_UNIT >= least && printed - OVERALL_HALF_UNIT <= most) return true;
  return fail(at_line(label(VRS_OUT_FILE), run_.report.overall.line) + "overall acceleration " +
              run_.report.overall.text + " GRMS where " + label(A_PSD_FILE) + " gives " +
              formatted("%.3f", overall_rms(*table, table->level)) + " GRMS: one of them was changed");
}

// The sweep's acceleration transmissibility is fn^4 (1 + (2 zeta f / fn)^2)
// times its displacement weight w(f) = 1 / ((fn^2 - f^2)^2 + (2 zeta fn f)^2)
// at every grid frequency f, so the two sums bound each other:
//   fn^4 D^2 <= R^2 <= fn^4 (1 + (2 zeta f_top / fn)^2) (D^2 + w(f0) L0 df / 2),
// D^2 the displacement sum (its root in G / Hz^2, rd_vrs.txt's value times
// (2 pi)^2 / 386), f_top the grid's end (at most a.psd's last frequency) and
// the last term the half of the first grid term the displacement sum leaves
// out (f0, L0: a.psd's first breakpoint, the frequency raised to the floor).
// Each bound is taken at the end of the printed digits that widens it. It
// holds for positive levels: a PSD the exact engine refuses is not checked.
bool Loader::displacement_fits_response() {
  // Without a damping value there is no zeta to bound by.
  if (!run_.psd_problem.empty() || !run_.report.damping.value) return true;
  const double top = run_.psd.back().freq_hz;
  const double f0 = std::max(run_.psd.front().freq_hz, FREQ_FLOOR_HZ);
  // The first level's upper end, which makes the left-out term largest.
  const double level0 = run_.psd.front().level + half_g(psd_.lines.front().y_text);
  // The larger zeta widens the transmissibility factor; the smaller one raises the weight w(f0),
  // since w falls as damping grows, so each side takes its wider end.
  const double zeta_high = *run_.report.damping.value + DAMPING_HALF_UNIT;
  const double zeta_low = std::max(0.0, *run_.report.damping.value - DAMPING_HALF_UNIT);
  for (std::size_t i = 0; i < rd_.lines.size(); ++i) {
    const ColumnLine& one = vrs_.lines[i];
    const ColumnLine& displacement = rd_.lines[i];
    const double fn = one.x;
    const double fn4 = fn * fn * fn * fn;
    const double rd = displacement.y;
    // "1.000e-03" keeps 3 decimals with exponent -3: half a unit is 0.5e-6 inch.
    const double rd_half = half_unit(displacement.y_text);  // "%12.3e" keeps its zeros
    // Converted from inch RMS to the displacement sum's root in G / Hz^2; the lower end is clamped
    // at zero.
    const double d_low = std::max(0.0, rd - rd_half) * RD_TO_G_HZ2;
    const double d_high = (rd + rd_half) * RD_TO_G_HZ2;
    const double left_out = displacement_weight(fn, f0, 2.0 * zeta_low) * level0 * GRID_STEP_HZ / 2.0;
    // The larger of the grid's end and fn, so the factor is at least its value at fn.
    const double widest = 1.0 + std::pow(2.0 * zeta_high * std::max(top, fn) / fn, 2);
    // sqrt(fn^4 D^2) is fn^2 times the lower displacement root.
    const double least = std::sqrt(fn4 * d_low * d_low);
    const double most = std::sqrt(fn4 * widest * (d_high * d_high + left_out));
    const double r_half = half_g(one.y_text);
    const double slack = ARITHMETIC_SLACK * most;
    // Refused only when the printed response's whole range lies below least or above most.
    if (one.y + r_half + slack < least || one.y - r_half - slack > most) {
      return fail(at_line(label(RD_VRS_TXT_FILE), displacement.line) + "relative displacement " + displacement.y_text +
                  " does not fit " + at_line(label(VRS_TXT_FILE), one.line) + "response " + one.y_text +
                  " (with it the response lies between " + number_text(least) + " and " + number_text(most) +
                  " G): another run's file, or one of them was changed");
    }
  }
  return true;
}

// The rows whose duration leaves out the one most rows agree on.
std::vector<int> odd_rows(const std::vector<RowDuration>& rows) {
  std::vector<double> estimates;
  for (const RowDuration& row : rows) estimates.push_back(row.estimate);
  // nth_element puts the middle estimate in place without a full sort; for an even count it takes
  // the upper of the two middle ones.
  std::nth_element(estimates.begin(), estimates.begin() + static_cast<long>(estimates.size() / 2), estimates.end());
  const double typical = estimates[estimates.size() / 2];
  std::vector<int> odd;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // A row is odd when its own duration range excludes the typical one: estimates 10, 10.1 and 50
    // give 10.1, and the third row is odd if its range does not reach it.
    if (typical < rows[i].low || typical > rows[i].high) odd.push_back(static_cast<int>(i));
  }
  return odd;
}

// A fatigue file whose rows do not give one duration was damaged, or vrs.txt
// was: when the same row is odd in every fatigue file, it is vrs.txt's.
bool Loader::blame_inconsistency(const std::vector<std::pair<std::string, TwoColumns>>& inconsistent) {
  struct OddRows {
    const std::string* file;
    const TwoColumns* rows;
    // One index serves both files, because same_rows_as_vrs made the rows correspond one to one.
    std::vector<std::size_t> indexes;  // rows of vrs.txt and of the file alike
  };
  std::vector<OddRows> odd;
  std::map<std::size_t, int> times_odd;  // row: files in which it is odd
  for (const auto& [file, rows] : inconsistent) {
    const std::optional<FatigueName> name = parse_fatigue_file_name(file);
    const std::vector<RowDuration> durations = row_durations(vrs_, rows, name->exponent_value);
    OddRows entry{&file, &rows, {}};
    for (const int index : odd_rows(durations)) {
      // The durations carry line numbers; the loop maps each back to its row index in the file.
      const int line = durations[static_cast<std::size_t>(index)].line;
      for (std::size_t i = 0; i < rows.lines.size(); ++i) {
        if (rows.lines[i].line == line) entry.indexes.push_back(i);
      }
    }
    for (const std::size_t i : entry.indexes) ++times_odd[i];
    odd.push_back(std::move(entry));
  }
  // run_.fatigue holds the consistent files at this point, so every_file means that no fatigue
  // file gave a consistent duration.
  const int files = static_cast<int>(inconsistent.size());
  const bool every_file = run_.fatigue.empty();
  for (const auto& [index, count] : times_odd) {
    // A row odd in every inconsistent file, with no consistent file to contradict it, points at
    // vrs.txt's response rather than at each fatigue file.
    if (every_file && count == files) {
      return fail(at_line(label(VRS_TXT_FILE), vrs_.lines[index].line) + "the response " + vrs_.lines[index].y_text +
                  " no longer fits " + at_line(label(*odd.front().file), odd.front().rows->lines[index].line) +
                  "its fatigue value gives another duration than the other rows" +
                  (files > 1 ? ", nor the same row of the other fatigue files" : ""));
    }
  }
  // Otherwise the first inconsistent file is blamed: at its first odd row, or, when no single row
  // stands out, as a whole with infer_duration's note.
  for (const OddRows& entry : odd) {
    const std::string why = ": damaged, or written by another run (then remove it)";
    if (!entry.indexes.empty()) {
      return fail(at_line(label(*entry.file), entry.rows->lines[entry.indexes.front()].line) +
                  "the fatigue value gives another duration than the file's other rows" + why);
    }
    const std::optional<FatigueName> name = parse_fatigue_file_name(*entry.file);
    return fail(label(*entry.file) + ": " + infer_duration(vrs_, *entry.rows, name->exponent_value).note + why);
  }
  return true;
}

std::string seconds_text(double seconds) { return formatted("%g s", seconds); }

// Whole, consistent fatigue files of one run directory are one run's: one
// duration, one Q in their names, one file per exponent. Nothing in the
// files says which of two runs came last (file times change with every
// copy), so two durations, two Qs or one exponent twice make the run
// ambiguous and it is refused with both files named. A duration given with
// the options settles the first: each file is scaled from its own.
bool Loader::one_runs_fatigue_files(const std::vector<RunFatigue>& files) {
  const auto remove = [&](const RunFatigue& a, const RunFatigue& b) {
    return ": fatigue files of two runs; remove the one that is not this run's (" + a.file_name + " or " +
           b.file_name + ")";
  };
  // Each unordered pair is checked once, j always below i.
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      const RunFatigue& a = files[j];
      const RunFatigue& b = files[i];
      // A duration conflict is only claimed between two files that each gave one duration.
      const bool both_told = a.fit.outcome == DurationFit::Outcome::consistent &&
                             b.fit.outcome == DurationFit::Outcome::consistent;
      // A given duration settles the conflict, since each file is then scaled from its own;
      // otherwise disjoint ranges such as [99, 101] and [199, 201] s conflict.
      if (!options_.duration_s && both_told && (a.fit.high < b.fit.low || b.fit.high < a.fit.low)) {
        return fail(run_.directory + ": " + a.file_name + " was written for " + seconds_text(a.fit.seconds) +
                    " and " + b.file_name + " for " + seconds_text(b.fit.seconds) + remove(a, b));
      }
      // Checked whether or not a duration was given: a duration option never reconciles two Qs.
      if (a.name.q_value != b.name.q_value) {
        return fail(run_.directory + ": " + a.file_name + " is named for Q " + a.name.q + " and " + b.file_name +
                    " for Q " + b.name.q + remove(a, b));
      }
      if (a.name.exponent_value == b.name.exponent_value) {
        return fail(run_.directory + ": " + a.file_name + " and " + b.file_name + " hold the same exponent" +
                    remove(a, b));
      }
    }
  }
  return true;
}

std::vector<std::string> fatigue_names(const fs::path& directory, std::string& error) {
  std::vector<std::string> names;
  std::error_code failure;
  // Iterates with an error_code, so a listing failure stops the loop and is reported instead of
  // throwing.
  for (fs::directory_iterator it(directory, failure), end; !failure && it != end; it.increment(failure)) {
    const std::string name = it->path().filename().string();
    if (matches_fatigue_pattern(name)) names.push_back(name);
  }
  if (failure) error = directory.string() + ": cannot read the directory: " + failure.message();
  // Sorted, so the files are read and any messages named in the same order whatever the
  // directory's own order.
  std::sort(names.begin(), names.end());
  return names;
}

bool Loader::read_fatigue_files() {
  std::string listing_error;
  const std::vector<std::string> names = fatigue_names(dir_, listing_error);
  if (!listing_error.empty()) return fail(listing_error);
  std::vector<RunFatigue> files;
  std::vector<std::pair<std::string, TwoColumns>> inconsistent;
  const ReportField& damping = run_.report.damping;
  for (const std::string& file : names) {
    const std::optional<FatigueName> name = parse_fatigue_file_name(file);
    // A name without a Q and an exponent kolmaren knows is noted and left out, not refused.
    if (!name || !fatigue_constant(name->exponent_value)) {
      run_.notes.push_back(label(file) + ": no Q and fatigue exponent of kolmaren's in the name; left out");
      continue;
    }
    // A file named for a Q that the damping line cannot give is noted and left out as another
    // run's.
    if (!derive_q(damping, name->q_value).bounded) {
      run_.notes.push_back(label(file) + ": named for Q " + name->q + " where " +
                           at_line(label(VRS_OUT_FILE), damping.line) + "damping " + damping.text + " gives Q " +
                           q_description(derive_q(damping, std::nullopt)) + ": from another run; left out");
      continue;
    }
    std::optional<TwoColumns> rows = columns(file, vrs_.lines.size());
    // A damaged file that does belong to the run refuses the whole run.
    if (!rows || !same_rows_as_vrs(file, *rows) || !nothing_negative(file, *rows, "fatigue value")) return false;
    DurationFit fit = infer_duration(vrs_, *rows, name->exponent_value);
    if (fit.outcome == DurationFit::Outcome::inconsistent) {
      // Set aside; these are judged together after every file is read.
      inconsistent.emplace_back(file, std::move(*rows));
      continue;
    }
    RunFatigue kept{file, *name, {}, std::move(fit)};
    for (const ColumnLine& line : rows->lines) kept.values.push_back(line.y);
    files.push_back(std::move(kept));
  }
  // Consistent files only, so blame_inconsistency can tell whether any file gave a duration.
  run_.fatigue = files;  // for blame_inconsistency's count
  if (!inconsistent.empty()) return blame_inconsistency(inconsistent);
  if (!one_runs_fatigue_files(files)) return false;
  // Ascending exponent, the order FatigueSpectrum lists promise.
  std::sort(files.begin(), files.end(),
            [](const RunFatigue& a, const RunFatigue& b) { return a.name.exponent_value < b.name.exponent_value; });
  run_.fatigue = std::move(files);
  return true;
}

bool Loader::settle_q() {
  // One whole Q from the first file's name; one_runs_fatigue_files has ensured every kept file
  // names the same Q.
  const std::optional<long> whole =
      run_.fatigue.empty() ? std::nullopt : std::optional<long>(run_.fatigue.front().name.q_value);
  run_.q = derive_q(run_.report.damping, whole);
  const RunQ& q = run_.q;
  const std::string files = at_line(label(VRS_OUT_FILE), run_.report.damping.line) + "damping " +
                            run_.report.damping.text +
                            (whole ? " and " + run_.fatigue.front().file_name : std::string());
  if (options_.q) {
    const double given = *options_.q;
    const double slack = ARITHMETIC_SLACK * given;
    // A given Q is refused only against bounds the files set: outside them, or with a whole part
    // that differs from the whole Q of the names. With no bounds any given Q stands.
    if (q.bounded && (given < q.low - slack || given > q.high + slack || (q.whole && whole_part_int32(given) != *q.whole))) {
      return fail(options_.q_option + " " + formatted("%g", given) + " contradicts the files of " + run_.directory +
                  ": " + files + " give Q " + q_description(q));
    }
    run_.q_value = given;
    run_.q_source = "given with " + options_.q_option;
    return true;
  }
  // A Q is taken from the files only when their bounds span at most 1.
  if (q.bounded && q.high - q.low <= 1.0) {
    run_.q_value = single_q(q);
    run_.q_source = "from the files";
    return true;
  }
  // Without a required Q, q_value stays unset; exact_run_spectra later reports Q as open.
  if (options_.q_required) {
    return fail(run_.directory + ": " + files + " leave Q open (" + q_description(q) + "); give it with " +
                options_.q_option);
  }
  return true;
}

// A given duration wins. Otherwise the first consistent file gives it, which after the sort is the
// one with the smallest exponent. Without either, duration_s stays unset and only its source text
// says why.
void Loader::settle_duration() {
  if (options_.duration_s) {
    run_.duration_s = options_.duration_s;
    run_.duration_source = "given with " + options_.duration_option;
    return;
  }
  for (const RunFatigue& file : run_.fatigue) {
    if (file.fit.outcome == DurationFit::Outcome::consistent) {
      run_.duration_s = file.fit.seconds;
      run_.duration_source = "inferred from " + file.file_name;
      return;
    }
  }
  run_.duration_source = "unknown: no fatigue file gives it; give it with " + options_.duration_option;
}

LoadedRunDirectory Loader::load() {
  std::error_code failure;
  // The error_code keeps a failing status check from throwing; a folder that cannot be examined is
  // refused as not a directory.
  if (!fs::is_directory(dir_, failure)) return {std::nullopt, run_.directory + ": not a directory", {}, RUN_REFUSED};
  // The && chain stops at the first false, so fail's first message is the run's error and no later
  // step runs on unchecked data.
  const bool read = read_vrs() && read_three_sigma() && read_displacement() && read_report() && read_psd() &&
                    response_matches_report() && overall_matches_psd() && displacement_fits_response() &&
                    read_fatigue_files() && settle_q();
  // Notes gathered before the refusal are returned with it.
  if (!read) return {std::nullopt, error_, run_.notes, RUN_REFUSED};
  settle_duration();
  // The notes are copied out before run_ is moved into the result.
  std::vector<std::string> notes = run_.notes;
  return {std::move(run_), {}, std::move(notes), RUN_LOADED};
}

}  // namespace

std::string RunDirectory::label(const std::string& file) const { return file_label(directory, file); }

// Exact equality of the exponent parsed from the file name.
const RunFatigue* RunDirectory::fatigue_for(double exponent) const {
  for (const RunFatigue& file : fatigue) {
    if (file.name.exponent_value == exponent) return &file;
  }
  return nullptr;
}

LoadedRunDirectory load_run_directory(const fs::path& directory, const LoadOptions& options) {
  // A folder holding a record's spectra file is loaded as a record, never as a kolmaren run.
  if (is_record_directory(directory)) return load_record_directory(directory, options);
  return Loader(directory, options).load();
}

ResponseSpectra printed_spectra(const RunDirectory& run) {
  // A record's measured spectra are returned as they stand.
  if (run.measured) return *run.measured;
  ResponseSpectra spectra;
  spectra.fn_hz = run.fn_hz;
  // 0 stands for an open Q or an unknown duration in the spectra.
  spectra.q = run.q_value.value_or(0.0);
  spectra.duration_s = run.duration_s.value_or(0.0);
  spectra.response_grms = run.response_grms;
  spectra.relative_displacement_in = run.relative_displacement_in;
  if (run.duration_s) {
    spectra.extreme_response_grms = extreme_responses(run.fn_hz, run.response_grms, *run.duration_s);
  } else {
    // Without a duration no extreme can be found, so every row is empty.
    spectra.extreme_response_grms.assign(run.fn_hz.size(), std::nullopt);
  }
  for (const RunFatigue& file : run.fatigue) {
    FatigueSpectrum fatigue{file.name.exponent_value, file.values};
    // The damage grows with the time: values written for the file's duration
    // are scaled to a duration given in its place.
    const bool rescale = run.duration_s && file.fit.outcome == DurationFit::Outcome::consistent &&
                         file.fit.seconds > 0.0 && *run.duration_s != file.fit.seconds;
    // Written for 100 s and given 250 s, each value is multiplied by 2.5.
    if (rescale) {
      for (double& x : fatigue.values) x *= *run.duration_s / file.fit.seconds;
    }
    spectra.fatigue.push_back(std::move(fatigue));
  }
  spectra.source = SpectraSource::printed;
  spectra.origin = run.directory;
  spectra.psd = run.psd;
  return spectra;
}

ExactRunSpectra exact_run_spectra(const RunDirectory& run, const std::vector<double>& exponents) {
  // Measured values are never recomputed from the record's PSD.
  if (run.measured) return measured_run_spectra(run, exponents);
  // Refusals in order: a PSD the exact engine cannot take, an open Q, a Q outside the verified
  // range, no duration, then any exponent that is not a positive finite number.
  if (!run.psd_problem.empty()) {
    return {std::nullopt, run.label(A_PSD_FILE) + ": " + run.psd_problem + "; no exact response can be computed"};
  }
  if (!run.q_value) return {std::nullopt, run.directory + ": Q is open (" + q_description(run.q) + ")"};
  const double q = *run.q_value;
  // Written as a negated range test so that a NaN Q is refused too.
  if (!(q >= spectrum::EXACT_Q_MIN && q <= spectrum::EXACT_Q_MAX)) {
    return {std::nullopt, run.directory + ": Q " + formatted("%g", q) + " lies outside " +
                              formatted("%g to %g", spectrum::EXACT_Q_MIN, spectrum::EXACT_Q_MAX) +
                              ", the range the exact response is verified for"};
  }
  if (!run.duration_s) return {std::nullopt, run.directory + ": duration " + run.duration_source};
  for (const double b : exponents) {
    // !(b > 0.0) refuses NaN as well as zero and negatives; infinity is refused separately.
    if (!(b > 0.0) || !std::isfinite(b)) return {std::nullopt, "fatigue exponent " + formatted("%g", b) + " is not above 0"};
  }
  return {exact_spectra(spectrum::LogLogPsd(run.psd), q, *run.duration_s, exponents, run.fn_hz, run.directory), {}};
}

std::string exponent_text(double exponent) { return formatted("%g", exponent); }

// Lists every name a result or record folder holds, unsorted; a listing error silently ends the
// list.
std::vector<std::filesystem::path> run_input_files(const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (is_result_file_name(name) || is_record_file_name(name)) files.push_back(entry->path());
  }
  return files;
}

}  // namespace kolmaren::results
