// A kolmaren run directory for tests, made by the kolmaren program itself:
// the breakpoints go into an input file and kolmaren is run in the directory
// with an answer file, once per fatigue exponent, so that the directory holds
// every result file as kolmaren writes it.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kolmaren::test_support {

struct KolmarenRun {
  std::vector<std::pair<double, double>> breakpoints;  // Hz, G^2/Hz
  double duration_s = 60.0;
  double q = 10.0;                        // typed as Q
  std::vector<double> exponents = {4.0};  // 4.0 and 6.4, one run each, in this order
  std::string input_file = "profile.psd";
};

// kolmaren's answers for one run: the input file, the duration, the fatigue
// exponent's menu answer and Q.
std::string kolmaren_answers(const KolmarenRun& run, double exponent);

// Runs `kolmaren` (the built program) in `directory`, made if missing; an
// empty text when every run ended with status 0, else what went wrong.
std::string make_kolmaren_run(const std::string& kolmaren, const std::filesystem::path& directory,
                              const KolmarenRun& run);

// The breakpoints of a file such as examples/field.psd.
std::vector<std::pair<double, double>> read_breakpoints(const std::filesystem::path& file);

}  // namespace kolmaren::test_support
