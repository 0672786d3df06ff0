// One run directory as kolmaren-compare needs it: the response spectrum
// (vrs.txt), the report (vrs.out), the fatigue spectrum files that belong to
// the run, its Q and its duration. A directory that cannot be compared gives
// the reason, naming the file and the line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "results/run_values.h"
#include "results/two_columns.h"
#include "results/vrs_out.h"

namespace kolmaren::compare {

struct FatigueSpectrum {
  std::string file_name;  // e.g. random_Q10_b4.txt
  std::string exponent_text;  // "4" or "6.4"
  double exponent = 0.0;
  results::TwoColumns rows;
  results::DurationFit fit;  // the duration this file was written with
};

struct RunFiles {
  std::string directory;  // as typed
  results::TwoColumns vrs;
  results::VrsOut report;
  std::vector<FatigueSpectrum> fatigue;  // one per exponent, 4 before 6.4
  std::vector<std::string> notes;        // fatigue files left out, and why
  results::RunQ q;
  std::optional<double> duration;  // s: given on the command line or inferred
  std::string duration_source;     // where the duration comes from
};

struct LoadedRun {
  std::optional<RunFiles> run;
  std::string error;  // why the directory cannot be compared
};

// `given_duration` (s) replaces the duration inferred from the fatigue files;
// `option` names the command-line option that gave it.
LoadedRun load_run(const std::string& directory, std::optional<double> given_duration,
                   const std::string& option);

// The name of a file in the run's directory, as messages show it.
std::string file_label(const std::string& directory, const std::string& file);

}  // namespace kolmaren::compare
