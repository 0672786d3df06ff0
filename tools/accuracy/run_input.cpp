#include "tools/accuracy/run_input.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kolmaren::accuracy {
namespace {

namespace fs = std::filesystem;

// Interim reader: two numbers per line.
std::optional<std::vector<std::pair<double, double>>> read_pairs(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::vector<std::pair<double, double>> pairs;
  double a = 0.0;
  double b = 0.0;
  while (in >> a >> b) pairs.push_back({a, b});
  return pairs;
}

std::optional<double> read_damping(const fs::path& file) {
  std::ifstream in(file);
  std::string word;
  while (in >> word) {
    if (word == "damping") {
      std::string equals;
      double damping = 0.0;
      if (in >> equals >> damping && equals == "=") return damping;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

RunInput read_run_input(const std::string& directory, std::optional<double> q) {
  RunInput run;
  run.directory = directory;
  const fs::path dir(directory);
  const auto psd = read_pairs(dir / "a.psd");
  const auto vrs = read_pairs(dir / "vrs.txt");
  if (!psd || !vrs) {
    run.problem = directory + ": cannot read a.psd or vrs.txt";
    return run;
  }
  for (const auto& [f, level] : *psd) run.breakpoints.push_back({f, level});
  for (const auto& [fn, r] : *vrs) run.rows.push_back({fn, r});
  if (q) {
    run.q = *q;
  } else if (const std::optional<double> damping = read_damping(dir / "vrs.out"); damping && *damping > 0.0) {
    run.q = 1.0 / (2.0 * *damping);
  } else {
    run.problem = directory + ": vrs.out gives no damping; give Q with -q";
    return run;
  }
  if (const std::string problem = psd_problem(run.breakpoints); !problem.empty()) {
    run.problem = directory + "/a.psd: " + problem;
  }
  return run;
}

}  // namespace kolmaren::accuracy
