// One run of kolmaren-compare, from its options to its verdict: what it
// tells (remarks for standard error in order, the summary and table for
// standard output), the files it writes, and the exit status. main tells
// it once.
#pragma once

#include <string>
#include <vector>

#include "compare/options.h"
#include "judge/verdict.h"

namespace kolmaren::compare {

struct ComparisonRun {
  std::vector<std::string> notes;  // remarks for standard error, in order
  std::string output;              // for standard output
  std::string error;               // why there is no verdict, an output could not be written, or
                                   // the test is beyond the shaker's ratings
  int status = judge::EXIT_CANNOT_JUDGE;

  // Stops the run for `reason`.
  int fail(std::string reason) {
    error = std::move(reason);
    return judge::EXIT_CANNOT_JUDGE;
  }
};

// `version` names the program in the report.
ComparisonRun run_comparison(const Options& options, const std::string& version);

}  // namespace kolmaren::compare
