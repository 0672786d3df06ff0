// The field environments: kolmaren run directories read through the shared
// result-file library, and the checks that they can be tailored together.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "results/run_values.h"

namespace kolmaren::tailor {

struct FieldFatigue {
  std::string file_name;       // e.g. random_Q10_b4.txt
  int fatigue_choice = 1;      // kolmaren's menu answer: 1 for 4.0, any other for 6.4
  double exponent = 4.0;
  std::vector<double> values;  // per row of vrs.txt
  results::DurationFit fit;    // the duration it was written with
};

struct FieldRun {
  std::string directory;
  std::vector<double> fn;            // natural frequencies of vrs.txt, Hz
  std::vector<std::string> fn_text;  // as printed
  std::vector<double> response;      // R, GRMS
  std::vector<FieldFatigue> fatigue;  // 4.0 before 6.4
  results::RunQ q;
  double duration_s = 0.0;
  std::string duration_source;       // "inferred from random_Q10_b4.txt", "--field-duration"
  std::vector<double> breakpoint_hz;  // a.psd
  double overall_grms = 0.0;
  std::vector<std::string> notes;    // fatigue files left out, and why
};

struct LoadedField {
  std::optional<FieldRun> field;
  std::string error;  // why the directory cannot be used
};

// One field directory; `given_duration` replaces the duration inferred from
// its fatigue files, and the fatigue values are scaled to it.
LoadedField load_field(const std::string& directory, std::optional<double> given_duration);

// Why the fields cannot be tailored together (other natural frequencies,
// another Q, other fatigue exponents), or "" when they can.
std::string fields_mismatch(const std::vector<FieldRun>& fields);

}  // namespace kolmaren::tailor
