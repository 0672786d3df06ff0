// What the comparison needs from a run directory: the breakpoints (a.psd),
// Q and the response rows (vrs.txt), read through the one run-directory
// loader, so that a run kolmaren-compare refuses is refused here too.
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
  std::vector<std::string> notes;  // files left out (an earlier run's), for standard error
  std::vector<ResponseRow> rows;
  std::string problem;  // why the run cannot be compared; empty when it can
};

// `q` given by the user settles Q within what the files allow; a Q they
// rule out is refused.
RunInput read_run_input(const std::string& directory, std::optional<double> q);

}  // namespace kolmaren::accuracy
