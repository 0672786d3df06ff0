#include "compare/run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "results/file_names.h"
#include "results/text.h"

namespace kolmaren::compare {
namespace {

namespace fs = std::filesystem;
using results::DurationFit;
using results::file_label;

// A two-column file whose every line holds two numbers, or the reason not.
std::optional<results::TwoColumns> read_columns(const std::string& directory, const std::string& file,
                                                std::string& error) {
  const std::string label = file_label(directory, file);
  results::TwoColumnFile read = results::read_two_columns(fs::path(directory) / file, label);
  if (!read.columns) {
    error = read.message;
    return std::nullopt;
  }
  if (const results::ColumnLine* bad = results::first_unread_line(*read.columns)) {
    error = results::at_line(label, bad->line) + bad->fault;
    return std::nullopt;
  }
  if (read.columns->lines.empty()) {
    error = label + ": empty file";
    return std::nullopt;
  }
  return std::move(read.columns);
}

std::optional<results::VrsOut> read_report(const std::string& directory, std::string& error) {
  const std::string label = file_label(directory, results::VRS_OUT_FILE);
  const results::FileText text = results::read_text_file(fs::path(directory) / results::VRS_OUT_FILE, label);
  if (!text.text) {
    error = text.message;
    return std::nullopt;
  }
  results::VrsOut report = results::parse_vrs_out(*text.text);
  if (!report.faults.empty()) {
    error = results::at_line(label, report.faults.front().line) + report.faults.front().what;
  } else if (report.damping.line == 0) {
    error = label + ": no 'damping =' line";
  } else if (!report.damping.value) {
    error = results::at_line(label, report.damping.line) + "damping '" + report.damping.text + "' is not a number";
  } else if (report.overall.line == 0) {
    error = label + ": no 'Overall acceleration =' line";
  } else if (!report.overall.value) {
    error = results::at_line(label, report.overall.line) + "overall acceleration '" + report.overall.text +
            "' is not a number";
  } else {
    return report;
  }
  return std::nullopt;
}

void settle_duration(RunFiles& run, std::optional<double> given, const std::string& option) {
  if (given) {
    run.duration = given;
    run.duration_source = "given with " + option;
    return;
  }
  for (const results::RunFatigueFile& file : run.fatigue) {
    if (file.fit.outcome == DurationFit::Outcome::consistent) {
      run.duration = file.fit.seconds;
      run.duration_source = "inferred from " + file.file_name;
      return;
    }
  }
  run.duration_source = "unknown: no fatigue file gives it; give it with " + option;
}

}  // namespace

LoadedRun load_run(const std::string& directory, std::optional<double> given_duration,
                   const std::string& option) {
  RunFiles run;
  run.directory = directory;
  std::string error;
  std::error_code failure;
  if (!fs::is_directory(directory, failure)) return {std::nullopt, directory + ": not a directory"};
  std::optional<results::TwoColumns> vrs = read_columns(directory, results::VRS_TXT_FILE, error);
  if (!vrs) return {std::nullopt, error};
  run.vrs = std::move(*vrs);
  std::optional<results::VrsOut> report = read_report(directory, error);
  if (!report) return {std::nullopt, error};
  run.report = std::move(*report);

  results::RunFatigueFiles fatigue = results::run_fatigue_files(directory, run.vrs, run.report.damping, &results::file_label);
  if (!fatigue.error.empty()) return {std::nullopt, fatigue.error};
  run.q = results::derive_q(run.report.damping, results::named_q_whole(fatigue));
  run.fatigue = std::move(fatigue.files);
  run.notes = std::move(fatigue.notes);
  settle_duration(run, given_duration, option);
  return {std::move(run), {}};
}

}  // namespace kolmaren::compare
