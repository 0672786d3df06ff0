#include "tailor/fields.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "results/file_names.h"
#include "spectrum/analysis.h"
#include "results/text.h"
#include "results/two_columns.h"
#include "results/vrs_out.h"

namespace kolmaren::tailor {

namespace fs = std::filesystem;

namespace {

std::string label(const std::string& directory, const std::string& file) {
  return (fs::path(directory) / file).string();
}

// The rows of a two-column file, or the first line that could not be read.
std::optional<std::string> first_fault(const results::TwoColumns& columns, const std::string& name) {
  for (const results::ColumnLine& line : columns.lines) {
    if (!line.read) return results::at_line(name, line.line) + line.fault;
  }
  if (columns.lines.empty()) return name + ": no rows";
  return std::nullopt;
}

// The fatigue spectrum files of a directory, sorted by name (b4 before b6p4).
std::vector<std::string> fatigue_file_names(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    if (results::parse_fatigue_file_name(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", seconds);
  return text;
}

}  // namespace

LoadedField load_field(const std::string& directory, std::optional<double> given_duration) {
  std::error_code error;
  if (!fs::is_directory(directory, error))
    return {std::nullopt, directory + ": not a directory"};
  FieldRun field;
  field.directory = directory;

  const std::string vrs_name = label(directory, results::VRS_TXT_FILE);
  const results::TwoColumnFile vrs = results::read_two_columns(fs::path(vrs_name), vrs_name);
  if (!vrs.columns) return {std::nullopt, vrs.message};
  if (auto fault = first_fault(*vrs.columns, vrs_name)) return {std::nullopt, *fault};
  for (const results::ColumnLine& line : vrs.columns->lines) {
    field.fn.push_back(line.x);
    field.fn_text.push_back(line.x_text);
    field.response.push_back(line.y);
  }

  const std::string psd_name = label(directory, results::A_PSD_FILE);
  const results::TwoColumnFile psd = results::read_two_columns(fs::path(psd_name), psd_name);
  if (!psd.columns) return {std::nullopt, psd.message};
  if (auto fault = first_fault(*psd.columns, psd_name)) return {std::nullopt, *fault};
  for (const results::ColumnLine& line : psd.columns->lines) field.breakpoint_hz.push_back(line.x);

  const std::string out_name = label(directory, results::VRS_OUT_FILE);
  const results::FileText out = results::read_text_file(fs::path(out_name), out_name);
  if (!out.text) return {std::nullopt, out.message};
  const results::VrsOut report = results::parse_vrs_out(*out.text);
  if (report.damping.line == 0 || !report.damping.value)
    return {std::nullopt, out_name + ": no damping line"};
  if (report.overall.value) field.overall_grms = *report.overall.value;

  std::optional<long> whole;
  for (const std::string& name : fatigue_file_names(directory)) {
    const results::FatigueName parsed = *results::parse_fatigue_file_name(name);
    const std::string path = label(directory, name);
    const results::TwoColumnFile rows = results::read_two_columns(fs::path(path), path);
    if (!rows.columns) return {std::nullopt, rows.message};
    FieldFatigue fatigue;
    fatigue.file_name = name;
    fatigue.exponent = parsed.exponent_value;
    fatigue.fatigue_choice =
        parsed.exponent_value == 4.0 ? FATIGUE_CHOICE_EXPONENT_4 : FATIGUE_CHOICE_EXPONENT_4 + 1;
    fatigue.fit = results::infer_duration(*vrs.columns, *rows.columns, parsed.exponent_value);
    if (fatigue.fit.outcome != results::DurationFit::Outcome::consistent && !given_duration) {
      field.notes.push_back(path + " left out: " + fatigue.fit.note);
      continue;
    }
    if (auto fault = first_fault(*rows.columns, path)) return {std::nullopt, *fault};
    for (const results::ColumnLine& line : rows.columns->lines) fatigue.values.push_back(line.y);
    if (fatigue.values.size() != field.fn.size())
      return {std::nullopt, path + ": " + std::to_string(fatigue.values.size()) +
                                " rows where vrs.txt has " + std::to_string(field.fn.size())};
    if (whole && *whole != parsed.q_value)
      return {std::nullopt, directory + ": fatigue files of two values of Q (" +
                                std::to_string(*whole) + " and " + parsed.q + ")"};
    whole = parsed.q_value;
    field.fatigue.push_back(std::move(fatigue));
  }
  if (field.fatigue.empty())
    return {std::nullopt, directory + ": no fatigue spectrum file (random_Q*_b*.txt) of this run"};
  field.q = results::derive_q(report.damping, whole);

  if (given_duration) {
    field.duration_s = *given_duration;
    field.duration_source = "--field-duration";
  } else {
    // Every fatigue file kept fits one duration; the first one's is shown.
    field.duration_s = field.fatigue.front().fit.seconds;
    field.duration_source = "inferred from " + field.fatigue.front().file_name;
    for (const FieldFatigue& f : field.fatigue) {
      if (seconds_text(f.fit.seconds) != seconds_text(field.duration_s))
        return {std::nullopt, directory + ": " + field.fatigue.front().file_name + " was written for " +
                                  seconds_text(field.duration_s) + " s but " + f.file_name + " for " +
                                  seconds_text(f.fit.seconds) + " s; give --field-duration"};
    }
  }
  return {std::move(field), {}};
}

namespace {

std::string exponents_of(const FieldRun& field) {
  std::string text;
  for (const FieldFatigue& f : field.fatigue) text += (text.empty() ? "" : " and ") + f.file_name;
  return text;
}

}  // namespace

std::string fields_mismatch(const std::vector<FieldRun>& fields) {
  const FieldRun& first = fields.front();
  for (const FieldRun& other : fields) {
    if (other.fn_text != first.fn_text)
      return other.directory + " has other natural frequencies than " + first.directory;
    if (!results::same_q(first.q, other.q) || first.q.damping_text != other.q.damping_text ||
        first.q.whole != other.q.whole)
      return other.directory + " has Q " + results::q_description(other.q) + " (damping " +
             other.q.damping_text + ") but " + first.directory + " has Q " +
             results::q_description(first.q) + " (damping " + first.q.damping_text + ")";
    bool same_exponents = other.fatigue.size() == first.fatigue.size();
    for (size_t e = 0; same_exponents && e < first.fatigue.size(); ++e)
      same_exponents = other.fatigue[e].exponent == first.fatigue[e].exponent;
    if (!same_exponents)
      return other.directory + " has the fatigue spectra " + exponents_of(other) + " but " +
             first.directory + " has " + exponents_of(first);
  }
  return "";
}

}  // namespace kolmaren::tailor
