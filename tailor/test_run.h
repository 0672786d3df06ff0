// The test's own kolmaren run directory: the eight result files, line for
// line what kolmaren writes for the breakpoint file, the duration, the
// fatigue exponent(s) and the damping, so that every tool that reads a run
// reads this one.
#pragma once

#include <string>
#include <vector>

#include "tailor/run_analysis.h"

namespace kolmaren::tailor {

struct TestRunFiles {
  std::string directory;
  std::vector<std::string> breakpoint_text;  // "freq level" lines of the breakpoint file
  RunAnalysis analysis;                      // of the breakpoints as read back
  std::vector<AnalysisParameters> runs;      // one per fatigue exponent, same damping and duration
};

// The name of the breakpoint file within the directory.
inline constexpr const char* BREAKPOINT_FILE = "test.psd";

// Creates the directory if needed and writes the breakpoint file and the
// result files of every run into it; "" or why not.
std::string write_test_run(const TestRunFiles& files);

}  // namespace kolmaren::tailor
