#include "tailor/fields.h"

#include <cstdio>
#include <filesystem>

#include "results/file_names.h"
#include "results/run_fatigue.h"
#include "results/text.h"
#include "results/two_columns.h"
#include "results/vrs_out.h"
#include "spectrum/analysis.h"

namespace kolmaren::tailor {

namespace fs = std::filesystem;

namespace {

// The rows of a two-column file, or the first line that could not be read.
std::optional<std::string> first_fault(const results::TwoColumns& columns, const std::string& name) {
  for (const results::ColumnLine& line : columns.lines) {
    if (!line.read) return results::at_line(name, line.line) + line.fault;
  }
  if (columns.lines.empty()) return name + ": no rows";
  return std::nullopt;
}

// A file of the run as messages name it.
std::string label(const fs::path& directory, const std::string& file) {
  return (directory / file).string();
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

  const results::RunFatigueFiles spectra =
      results::run_fatigue_files(directory, *vrs.columns, report.damping, &label);
  if (!spectra.error.empty()) return {std::nullopt, spectra.error};
  field.notes = spectra.notes;
  for (const results::RunFatigueFile& file : spectra.files) {
    const std::string path = label(directory, file.file_name);
    if (auto fault = first_fault(file.rows, path)) return {std::nullopt, *fault};
    FieldFatigue fatigue;
    fatigue.file_name = file.file_name;
    fatigue.exponent = file.name.exponent_value;
    fatigue.fatigue_choice = fatigue.exponent == 4.0 ? FATIGUE_CHOICE_EXPONENT_4
                                                     : FATIGUE_CHOICE_EXPONENT_4 + 1;
    fatigue.fit = file.fit;
    for (const results::ColumnLine& line : file.rows.lines) fatigue.values.push_back(line.y);
    field.fatigue.push_back(std::move(fatigue));
  }
  if (field.fatigue.empty())
    return {std::nullopt, directory + ": no fatigue spectrum file (random_Q*_b*.txt) of this run"};
  field.q = results::derive_q(report.damping, results::named_q_whole(spectra));

  const results::DurationFit& fit = field.fatigue.front().fit;
  const bool inferred = fit.outcome == results::DurationFit::Outcome::consistent;
  if (given_duration) {
    // The damage grows with the time: the fatigue values, written for the
    // inferred duration, are scaled to the given one, as kolmaren-compare does.
    field.duration_s = *given_duration;
    field.duration_source = "--field-duration";
    if (inferred) {
      for (FieldFatigue& f : field.fatigue) {
        for (double& x : f.values) x *= *given_duration / f.fit.seconds;
      }
    }
  } else if (inferred) {
    // The run's fatigue files share one duration.
    field.duration_s = fit.seconds;
    field.duration_source = "inferred from " + field.fatigue.front().file_name;
  } else {
    return {std::nullopt, label(directory, field.fatigue.front().file_name) +
                              ": no duration can be inferred (" + fit.note + "); give --field-duration"};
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
