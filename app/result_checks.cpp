#include "app/result_checks.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace kolmaren {

namespace {

std::string breakpoint(int i) { return " (breakpoint " + std::to_string(i + 1) + ")"; }

// The first natural frequency that is also a grid frequency, or 0.0: with
// zero damping the response there divides by zero.
double grid_frequency_on_sweep(const Analysis& analysis) {
  const UniformGrid& grid = analysis.grid;
  const SweepResults& sweep = analysis.sweep;
  for (int r = 0; r < sweep.rows; ++r) {
    for (int k = 0; k < grid.count; ++k) {
      if (grid.freq[k] == sweep.fn[r]) return sweep.fn[r];
    }
  }
  return 0.0;
}

// What in the run's data makes computed values not finite, as far as known.
std::string known_causes(const RunData& data) {
  const BreakpointTable& bp = data.analysis.breakpoints;
  std::string causes;
  auto add = [&](const std::string& cause) { causes += (causes.empty() ? "" : "; ") + cause; };
  if (data.analysis.grid.count == 0)
    add("an empty grid (fewer than 2 breakpoints, or less than 1 Hz between the first and the "
        "last)");
  for (int i = 0; i < bp.n; ++i) {
    if (!(std::isfinite(bp.level[i]) && bp.level[i] > 0.0)) {
      add("a zero or negative level" + breakpoint(i));
      break;
    }
  }
  for (int i = 1; i < bp.n; ++i) {
    if (!(bp.freq[i] > bp.freq[i - 1])) {
      add("frequencies that do not ascend" + breakpoint(i));
      break;
    }
  }
  const double zeta = data.params.damping_ratio;
  if (!std::isfinite(zeta)) add("a damping ratio that is not finite");
  if (zeta == 0.0) {
    const double fn = grid_frequency_on_sweep(data.analysis);
    if (fn != 0.0) {
      char text[64];
      std::snprintf(text, sizeof text, "zero damping at a grid frequency (%g Hz)", fn);
      add(text);
    }
  }
  return causes;
}

std::string file_problem(const OutputFile& file, const std::string& causes) {
  const NonFiniteLines& seen = file.non_finite;
  std::string text = std::string(file.name) + ": " + std::to_string(seen.count) +
                     (seen.count == 1 ? " line holds" : " lines hold") +
                     " values that are not finite (nan or inf), the first ";
  if (seen.first_value[0] != '\0') text += "at " + std::string(seen.first_value) + " Hz ";
  text += "on line " + std::to_string(seen.first_line);
  if (!causes.empty()) text += "; cause: " + causes;
  return text;
}

}  // namespace

void check_result_values(const OutputFiles& files, std::initializer_list<ResultFile> ids,
                         const RunData& data, ProblemLog& log) {
  std::string causes;
  bool causes_known = false;
  for (const ResultFile id : ids) {
    const OutputFile& file = files.entry[id];
    if (file.non_finite.count == 0) continue;
    if (!causes_known) {
      // The breakpoint files echo the values as typed.
      causes = id == A_PSD || id == VRS_IN ? "values typed as nan or inf" : known_causes(data);
      causes_known = true;
    }
    log.add(file_problem(file, causes));
  }
}

void check_grid_end(const Analysis& analysis, ProblemLog& log) {
  const UniformGrid& grid = analysis.grid;
  const BreakpointTable& bp = analysis.breakpoints;
  if (grid.count < MAX_POINTS - 1 || bp.n < 2) return;
  const double grid_end = grid.freq[0] + grid.count * grid.df;  // end of the last point's band
  const double last = bp.freq[bp.n - 1];
  // Every grid leaves out less than one step below its last breakpoint; a
  // grid cut at its capacity leaves out at least one step more.
  if (!(last >= grid_end + grid.df)) return;
  log.add("the grid of " + std::to_string(grid.count) + " points from " + number_text(grid.freq[0]) +
          " Hz stops at " + number_text(grid_end) + " Hz: the PSD from " + number_text(grid_end) +
          " to " + number_text(last) +
          " Hz is left out of every response (vrs.txt, tsvrs.txt, rd_vrs.txt and the fatigue "
          "file), which are computed as if the PSD ended at " + number_text(grid_end) + " Hz");
}

}  // namespace kolmaren
