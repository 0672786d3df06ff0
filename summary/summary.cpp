#include "summary/summary.h"

#include <algorithm>
#include <cstdio>

#include "results/run_directory.h"
#include "results/text.h"
#include "spectrum/analysis.h"

namespace kolmaren::summary {

namespace {

using results::formatted;

constexpr const char* COLUMNS[] = {"run",
                                   "overall_grms",
                                   "overall_velocity_in_per_s",
                                   "overall_displacement_in",
                                   "q",
                                   "duration_b4_s",
                                   "duration_b6p4_s",
                                   "max_response_grms",
                                   "max_response_fn_hz",
                                   "max_relative_displacement_in",
                                   "state"};

constexpr double EXPONENT_4 = 4.0;
constexpr double EXPONENT_6P4 = 6.4;

// a.psd prints levels with five significant digits, so values computed from
// it are good to four; vrs.txt prints five, rd_vrs.txt four.
constexpr const char* FROM_PSD = "%.4g";
constexpr const char* AS_VRS_TXT = "%.5g";
constexpr const char* AS_RD_VRS_TXT = "%.4g";
constexpr const char* Q_FORMAT = "%.4g";
constexpr const char* SECONDS_FORMAT = "%.6g";

// The overall velocity and displacement the run's console showed, computed
// again from the breakpoints a.psd holds: kolmaren writes them to no file.
void overall_motion(const std::vector<spectrum::PsdBreakpoint>& psd, SummaryRow& row) {
  static BreakpointTable table;  // fixed storage, as kolmaren's
  static MotionTables motion;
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
  if (file == nullptr || file->fit.outcome != results::DurationFit::Outcome::consistent) return "";
  return formatted(SECONDS_FORMAT, file->fit.seconds);
}

std::string trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

void peaks(const results::RunDirectory& run, SummaryRow& row) {
  const auto& r = run.response_grms;
  if (!r.empty()) {
    const size_t at = static_cast<size_t>(std::max_element(r.begin(), r.end()) - r.begin());
    row.max_response_grms = formatted(AS_VRS_TXT, r[at]);
    row.max_response_fn_hz = run.fn_text[at];
  }
  const auto& d = run.relative_displacement_in;
  if (!d.empty()) row.max_relative_displacement_in = formatted(AS_RD_VRS_TXT, *std::max_element(d.begin(), d.end()));
}

std::string joined(const std::vector<std::string>& parts, const char* between) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : between) + part;
  return text;
}

}  // namespace

SummaryRow summarise_run(const std::filesystem::path& directory) {
  SummaryRow row;
  row.run = directory.string();
  results::LoadOptions options;
  options.q_required = false;  // a Q the files leave open is shown as its range
  const results::LoadedRunDirectory loaded = results::load_run_directory(directory, options);
  if (!loaded.run) {
    row.state = "damaged: " + loaded.error;
    return row;
  }
  const results::RunDirectory& run = *loaded.run;
  row.readable = true;
  row.overall_grms = trimmed(run.report.overall.text);
  overall_motion(run.psd, row);
  row.q = run.q_value ? formatted(Q_FORMAT, *run.q_value) : results::q_description(run.q);
  row.duration_b4_s = fatigue_duration(run, EXPONENT_4);
  row.duration_b6p4_s = fatigue_duration(run, EXPONENT_6P4);
  peaks(run, row);
  row.has_notes = !run.notes.empty();
  row.state = row.has_notes ? "complete; " + joined(run.notes, "; ") : "complete";
  return row;
}

std::string csv_field(std::string_view text) {
  const bool plain = text.find_first_of(",\"\r\n") == std::string_view::npos &&
                     (text.empty() || (text.front() != ' ' && text.back() != ' '));
  if (plain) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string csv_header() {
  std::vector<std::string> names(std::begin(COLUMNS), std::end(COLUMNS));
  return joined(names, ",") + "\n";
}

std::string csv_line(const SummaryRow& row) {
  const std::vector<std::string> fields = {
      row.run,           row.overall_grms,      row.overall_velocity_in_s, row.overall_displacement_in,
      row.q,             row.duration_b4_s,     row.duration_b6p4_s,       row.max_response_grms,
      row.max_response_fn_hz, row.max_relative_displacement_in, row.state};
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) line += (i == 0 ? "" : ",") + csv_field(fields[i]);
  return line + "\n";
}

std::optional<std::string> RunList::next() {
  while (error_.empty()) {
    std::string path;
    int c = 0;
    while ((c = std::getc(in_)) != EOF && c != '\n') {
      if (c == '\0') {
        error_ = name_ + " line " + std::to_string(line_ + 1) + ": a NUL byte, which no path holds; the rest of the list is refused";
        return std::nullopt;
      }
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
  if (readable == 0) return 2;
  const bool notes = std::any_of(rows.begin(), rows.end(), [](const SummaryRow& r) { return r.has_notes; });
  return static_cast<size_t>(readable) < rows.size() || notes ? 1 : 0;
}

}  // namespace kolmaren::summary
