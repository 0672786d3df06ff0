/*
 * Builds kolmaren's typed answers and runs the program over a breakpoint file, once per exponent,
 * through run_child. The first run that fails stops the loop, and its status and standard error
 * come back as the message.
 */
#include "tests/support/kolmaren_run.h"

#include <cstdio>
#include <sstream>

#include "tests/support/child.h"
#include "tests/support/files.h"

namespace kolmaren::test_support {

namespace {

// kolmaren's menus: breakpoints from a file (2), the exponent 4.0 (1) or
// 6.4 (2), damping given as Q (2).
constexpr int FROM_FILE = 2;
constexpr int EXPONENT_4 = 1;
constexpr int EXPONENT_6P4 = 2;
constexpr int DAMPING_AS_Q = 2;

}  // namespace

std::string kolmaren_answers(const KolmarenRun& run, double exponent) {
  char text[256];
  std::snprintf(text, sizeof text, "%d\n%s\n%.17g\n%d\n%d\n%.17g\n", FROM_FILE, run.input_file.c_str(), run.duration_s,
                exponent == 4.0 ? EXPONENT_4 : EXPONENT_6P4, DAMPING_AS_Q, run.q);
  return text;
}

std::string make_kolmaren_run(const std::string& kolmaren, const std::filesystem::path& directory,
                              const KolmarenRun& run) {
  std::string breakpoints;
  for (const auto& [f, level] : run.breakpoints) {
    char line[96];
    std::snprintf(line, sizeof line, "%.17g %.17g\n", f, level);
    breakpoints += line;
  }
  write_file(directory / run.input_file, breakpoints);
  for (const double exponent : run.exponents) {
    const ChildResult result =
        run_child({.program = kolmaren, .directory = directory, .input = kolmaren_answers(run, exponent)});
    // status is -1 when the program died of a signal, and that shows in the message.
    if (!result.exited || result.status != 0) {
      return "kolmaren in " + directory.string() + " ended with status " + std::to_string(result.status) + ": " +
             result.err;
    }
  }
  return {};
}

std::vector<std::pair<double, double>> read_breakpoints(const std::filesystem::path& file) {
  std::istringstream in(read_file(file));
  std::vector<std::pair<double, double>> breakpoints;
  double f = 0.0;
  double level = 0.0;
  while (in >> f >> level) breakpoints.emplace_back(f, level);
  return breakpoints;
}

}  // namespace kolmaren::test_support
