/*
 * Drives real kolmaren runs for the accuracy tests. run_kolmaren writes the breakpoints to
 * profile.psd in the given directory, types the answers on standard input, and reports whether the
 * program exited normally with status 0. run_program runs any other program in a directory, with
 * arguments and an empty standard input.
 */
#include "tools/accuracy/tests/kolmaren_runs.h"

#include <cstdio>

#include "tests/support/files.h"

namespace kolmaren::accuracy::testing {

namespace fs = std::filesystem;

bool run_kolmaren(const fs::path& dir, const RunAnswers& answers) {
  test_support::write_file(dir / "profile.psd", answers.breakpoints);
  char text[128];
  // The fixed 2s are typed as they stand; the file name, the duration, the fatigue choice and Q
  // fill the other lines in that order.
  std::snprintf(text, sizeof text, "2\nprofile.psd\n%g\n%d\n2\n%d\n", answers.duration_s, answers.fatigue_choice,
                answers.q);
  const ProgramOutput run =
      test_support::run_child({.program = KOLMAREN_BINARY, .directory = dir, .input = text});
  // A child that did not exit normally fails here, whatever its status.
  return run.exited && run.status == 0;
}

ProgramOutput run_program(const std::string& program, const std::vector<std::string>& args, const fs::path& dir) {
  return test_support::run_child({.program = program, .args = args, .directory = dir});
}

}  // namespace kolmaren::accuracy::testing
