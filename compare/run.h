// One run directory as kolmaren-compare needs it: the response spectrum
// (vrs.txt), the report (vrs.out), the fatigue spectrum files that belong to
// the run, its Q and its duration. A directory that cannot be compared gives
// the reason, naming the file and the line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "results/run_fatigue.h"
#include "results/run_values.h"
#include "results/two_columns.h"
#include "results/vrs_out.h"

namespace kolmaren::compare {

struct RunFiles {
  std::string directory;  // as typed
  results::TwoColumns vrs;
  results::VrsOut report;
  std::vector<results::RunFatigueFile> fatigue;  // one per exponent, 4 before 6.4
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

}  // namespace kolmaren::compare
