#include "compare/run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "results/file_names.h"
#include "results/text.h"

namespace kolmaren::compare {
namespace {

namespace fs = std::filesystem;
using results::DurationFit;

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

// A two-column file whose every line holds two numbers, or the reason not.
std::optional<results::TwoColumns> read_columns(const std::string& directory, const std::string& file,
                                                std::string& error) {
  const std::string label = file_label(directory, file);
  results::TwoColumnFile read = results::read_two_columns(fs::path(directory) / file, label);
  if (!read.columns) {
    error = read.message;
    return std::nullopt;
  }
  for (const results::ColumnLine& line : read.columns->lines) {
    if (!line.read) {
      error = results::at_line(label, line.line) + line.fault;
      return std::nullopt;
    }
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

struct Candidate {
  FatigueSpectrum spectrum;
  long q_whole;
  fs::file_time_type written;
};

std::vector<std::string> fatigue_names(const std::string& directory, std::string& error) {
  std::vector<std::string> names;
  std::error_code failure;
  for (fs::directory_iterator it(directory, failure), end; !failure && it != end; it.increment(failure)) {
    const std::string name = it->path().filename().string();
    if (results::matches_fatigue_pattern(name)) names.push_back(name);
  }
  if (failure) error = directory + ": cannot read the directory: " + failure.message();
  std::sort(names.begin(), names.end());
  return names;
}

// The fatigue files that fit this run's vrs.txt and damping, or the first
// one that cannot be read at all (an error, not a note).
std::vector<Candidate> fitting_fatigue_files(RunFiles& run, std::string& error) {
  std::vector<Candidate> fitting;
  for (const std::string& name : fatigue_names(run.directory, error)) {
    const std::string label = file_label(run.directory, name);
    const std::optional<results::FatigueName> parsed = results::parse_fatigue_file_name(name);
    if (!parsed || !results::fatigue_constant(parsed->exponent_value)) {
      run.notes.push_back(label + ": no Q and fatigue exponent of kolmaren's in the name; left out");
      continue;
    }
    std::optional<results::TwoColumns> rows = read_columns(run.directory, name, error);
    if (!rows) return {};
    const results::RunQ named = results::derive_q(run.report.damping, parsed->q_value);
    if (!named.bounded) {
      run.notes.push_back(label + ": named for Q " + parsed->q + " while vrs.out's damping " +
                          run.report.damping.text + " gives Q " +
                          results::q_description(results::derive_q(run.report.damping, std::nullopt)) +
                          ": from another run; left out");
      continue;
    }
    DurationFit fit = results::infer_duration(run.vrs, *rows, parsed->exponent_value);
    if (fit.outcome == DurationFit::Outcome::inconsistent || fit.outcome == DurationFit::Outcome::mismatch) {
      run.notes.push_back(label + ": " + fit.note + ": from another run; left out");
      continue;
    }
    std::error_code ignored;
    fitting.push_back({{name, parsed->exponent, parsed->exponent_value, std::move(*rows), std::move(fit)},
                       parsed->q_value,
                       fs::last_write_time(fs::path(run.directory) / name, ignored)});
  }
  return fitting;
}

// Files that fit vrs.txt row by row but were written with another duration
// than the newest one come from an earlier run of the same spectrum.
void keep_newest_duration(RunFiles& run, std::vector<Candidate>& fitting) {
  const auto newest = std::max_element(fitting.begin(), fitting.end(), [](const Candidate& a, const Candidate& b) {
    return a.written < b.written;
  });
  if (newest == fitting.end() || newest->spectrum.fit.outcome != DurationFit::Outcome::consistent) return;
  const Candidate reference = *newest;
  std::erase_if(fitting, [&](const Candidate& c) {
    const DurationFit& fit = c.spectrum.fit;
    if (fit.outcome != DurationFit::Outcome::consistent) return false;
    const DurationFit& ref = reference.spectrum.fit;
    if (fit.low <= ref.high && ref.low <= fit.high) return false;
    run.notes.push_back(file_label(run.directory, c.spectrum.file_name) + ": written for " +
                        seconds_text(fit.seconds) + " where the newer " + reference.spectrum.file_name +
                        " was written for " + seconds_text(ref.seconds) + ": from an earlier run; left out");
    return true;
  });
}

void settle_duration(RunFiles& run, std::optional<double> given, const std::string& option) {
  if (given) {
    run.duration = given;
    run.duration_source = "given with " + option;
    return;
  }
  for (const FatigueSpectrum& spectrum : run.fatigue) {
    if (spectrum.fit.outcome == DurationFit::Outcome::consistent) {
      run.duration = spectrum.fit.seconds;
      run.duration_source = "inferred from " + spectrum.file_name;
      return;
    }
  }
  run.duration_source = "unknown: no fatigue file gives it; give it with " + option;
}

}  // namespace

std::string file_label(const std::string& directory, const std::string& file) {
  return (fs::path(directory) / file).lexically_normal().string();
}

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

  std::vector<Candidate> fitting = fitting_fatigue_files(run, error);
  if (!error.empty()) return {std::nullopt, error};
  keep_newest_duration(run, fitting);
  // One file per exponent: where two remain, the newer one.
  std::map<double, Candidate> by_exponent;
  for (Candidate& c : fitting) {
    auto [it, fresh] = by_exponent.try_emplace(c.spectrum.exponent, c);
    if (!fresh && c.written > it->second.written) it->second = c;
  }
  std::optional<long> q_whole;
  for (auto& [exponent, c] : by_exponent) {
    if (!q_whole) q_whole = c.q_whole;
    run.fatigue.push_back(std::move(c.spectrum));
  }
  run.q = results::derive_q(run.report.damping, q_whole);
  settle_duration(run, given_duration, option);
  return {std::move(run), {}};
}

}  // namespace kolmaren::compare
