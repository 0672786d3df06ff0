// Real kolmaren runs in temporary directories, for tests that need a run's
// result files as kolmaren writes them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::accuracy::testing {

using RunDir = test_support::TempDir;
using ProgramOutput = test_support::ChildResult;

struct RunAnswers {
  std::string breakpoints;  // the input file's text
  int q = 10;               // typed as Q
  double duration_s = 60.0;
  int fatigue_choice = 1;   // 1: exponent 4.0, 2: 6.4
};

// Runs kolmaren in `dir` with these answers; true when it ended normally.
bool run_kolmaren(const std::filesystem::path& dir, const RunAnswers& answers);

// Runs `program` with `args` in `dir`, stdin empty, stdout and stderr kept.
ProgramOutput run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::filesystem::path& dir);

}  // namespace kolmaren::accuracy::testing
