#include "tools/accuracy/run_input.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "results/file_names.h"
#include "results/run_fatigue.h"
#include "results/run_values.h"
#include "results/text.h"
#include "results/two_columns.h"
#include "results/vrs_out.h"

namespace kolmaren::accuracy {
namespace {

namespace fs = std::filesystem;

std::string file_label(const fs::path& directory, const std::string& file) {
  return (directory / file).lexically_normal().string();
}

// Every line of a two-column file as finite numbers, or the first fault.
std::optional<std::vector<std::pair<double, double>>> finite_pairs(const fs::path& directory,
                                                                   const std::string& file,
                                                                   std::string& problem) {
  const std::string label = file_label(directory, file);
  const results::TwoColumnFile read = results::read_two_columns(directory / file, label);
  if (!read.columns) {
    problem = read.message;
    return std::nullopt;
  }
  std::vector<std::pair<double, double>> pairs;
  for (const results::ColumnLine& line : read.columns->lines) {
    if (!line.read || !std::isfinite(line.x) || !std::isfinite(line.y)) {
      problem = results::at_line(label, line.line) +
                (line.read ? "'" + line.x_text + " " + line.y_text + "' is not two finite numbers" : line.fault);
      return std::nullopt;
    }
    pairs.push_back({line.x, line.y});
  }
  if (pairs.empty()) problem = label + ": empty file";
  return pairs;
}

// Q as the files give it: the fatigue file name's whole part bounded by the
// damping line. Empty `problem` when there is one figure to use.
double run_q(const fs::path& directory, std::string& note, std::string& problem) {
  const std::string label = file_label(directory, results::VRS_OUT_FILE);
  const results::FileText text = results::read_text_file(directory / results::VRS_OUT_FILE, label);
  if (!text.text) {
    problem = text.message + "; give Q with -q";
    return 0.0;
  }
  const results::ReportField damping = results::parse_vrs_out(*text.text).damping;
  const results::TwoColumnFile vrs = results::read_two_columns(directory / results::VRS_TXT_FILE, "vrs.txt");
  const results::RunFatigueFiles fatigue = results::run_fatigue_files(
      directory, vrs.columns.value_or(results::TwoColumns{}), damping, &file_label);
  const results::RunQ q = results::derive_q(damping, results::named_q_whole(fatigue));
  const std::optional<double> value = results::single_q(q);
  if (!value || !(*value > 0.0)) {
    problem = label + ": the damping line and the fatigue file names give no Q; give it with -q";
    return 0.0;
  }
  // Within one the figure is what the user typed, or a hair off it.
  if (q.high - q.low > 1.0) {
    char text_q[160];
    std::snprintf(text_q, sizeof text_q, "Q %g taken for a Q the files place between %g and %g; -q gives it exactly",
                  *value, q.low, q.high);
    note = text_q;
  }
  return *value;
}

}  // namespace

RunInput read_run_input(const std::string& directory, std::optional<double> q) {
  RunInput run;
  run.directory = directory;
  const fs::path dir(directory);
  std::error_code failure;
  if (!fs::is_directory(dir, failure)) {
    run.problem = directory + ": not a directory";
    return run;
  }
  const auto psd = finite_pairs(dir, results::A_PSD_FILE, run.problem);
  if (!psd) return run;
  const auto vrs = finite_pairs(dir, results::VRS_TXT_FILE, run.problem);
  if (!vrs) return run;
  for (const auto& [f, level] : *psd) run.breakpoints.push_back({f, level});
  for (const auto& [fn, r] : *vrs) run.rows.push_back({fn, r});
  if (const std::string problem = psd_problem(run.breakpoints); !problem.empty()) {
    run.problem = file_label(dir, results::A_PSD_FILE) + ": " + problem;
    return run;
  }
  run.q = q ? *q : run_q(dir, run.q_note, run.problem);
  return run;
}

}  // namespace kolmaren::accuracy
