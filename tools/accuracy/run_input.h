// What the comparison needs from a run directory: the breakpoints (a.psd),
// Q and the response rows (vrs.txt).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/accuracy/deviation.h"

namespace kolmaren::accuracy {

struct RunInput {
  std::string directory;
  std::vector<spectrum::PsdBreakpoint> breakpoints;
  double q = 0.0;
  std::string q_note;   // how uncertain the files leave Q; empty when they fix it
  std::vector<ResponseRow> rows;
  std::string problem;  // why the run cannot be compared; empty when it can
};

// `q` given by the user takes the place of the Q the files imply.
RunInput read_run_input(const std::string& directory, std::optional<double> q);

}  // namespace kolmaren::accuracy
