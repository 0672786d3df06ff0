// The test's own kolmaren run directory: the result files that kolmaren
// writes for the breakpoint file, the duration, the fatigue exponent(s) and
// the damping, written by kolmaren's own result-file writers, so that every
// tool that reads a run reads this one.
#pragma once

#include <string>
#include <vector>

#include "spectrum/analysis.h"

namespace kolmaren::tailor {

struct TestRunFiles {
  std::string directory;
  std::string breakpoint_file;           // its text
  const BreakpointTable* entered;        // the breakpoints as kolmaren reads them from it
  const Analysis* analysis;              // of `entered` with runs.front()
  std::vector<AnalysisParameters> runs;  // one per fatigue exponent, same damping and duration
};

// The name of the breakpoint file within the directory.
inline constexpr const char* BREAKPOINT_FILE = "test.psd";

// Writes the breakpoint file and the result files of every run, as kolmaren
// run there once per exponent leaves them, into a new directory beside
// `directory` that takes its place when complete (files of an earlier
// directory there that are not result files are kept); "" or why not, and
// then an earlier directory there is as it was.
std::string write_test_run(const TestRunFiles& files);

// A duration so long that a fatigue value passes the largest number a file
// can hold would write "inf" where a value is due; the reason, or "". Only
// `analysis` and `runs` are read.
std::string overflow_problem(const TestRunFiles& run);

}  // namespace kolmaren::tailor
