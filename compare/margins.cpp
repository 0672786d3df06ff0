#include "compare/margins.h"

#include <cmath>

#include "results/grid_accuracy.h"
#include "results/text.h"

namespace kolmaren::compare {
namespace {

// Whether two runs list the same natural frequencies, as printed.
std::string frequency_difference(const RunFiles& field, const RunFiles& test) {
  const results::RunDirectory& a = field.files;
  const results::RunDirectory& b = test.files;
  for (std::size_t i = 0; i < std::min(a.fn_text.size(), b.fn_text.size()); ++i) {
    if (a.fn_text[i] != b.fn_text[i]) {
      return "the natural frequencies differ: " + results::at_line(a.label(results::VRS_TXT_FILE), a.fn_line[i]) +
             a.fn_text[i] + " Hz, " + results::at_line(b.label(results::VRS_TXT_FILE), b.fn_line[i]) + b.fn_text[i] +
             " Hz";
    }
  }
  if (a.fn_text.size() != b.fn_text.size()) {
    return "the natural frequencies differ: " + a.label(results::VRS_TXT_FILE) + " has " +
           std::to_string(a.fn_text.size()) + " rows, " + b.label(results::VRS_TXT_FILE) + " has " +
           std::to_string(b.fn_text.size());
  }
  return {};
}

bool printed(const RunFiles& run) { return run.spectra.source == results::SpectraSource::printed; }

// The grid's error bound in the run's response at fn, as a fraction of R, by
// the rule of thumb from its Q and its first and last breakpoints; 0 for
// spectra computed exactly.
double grid_error(const RunFiles& run, double fn_hz) {
  if (!printed(run)) return 0.0;
  const std::optional<double> q = run.files.q_value;
  const std::vector<spectrum::PsdBreakpoint>& psd = run.files.psd;
  if (!q || psd.size() < 2) return INFINITY;
  return results::grid_error_estimate(fn_hz, *q, psd.front().freq_hz, psd.back().freq_hz);
}

// Whether the run's printed response at fn may be off by more than about 2 %.
bool grid_flag(const RunFiles& run, double fn_hz) {
  const std::optional<double> q = run.files.q_value;
  const std::vector<spectrum::PsdBreakpoint>& psd = run.files.psd;
  if (!printed(run) || !q || psd.size() < 2) return false;
  return results::may_be_inaccurate(fn_hz, *q, psd.front().freq_hz, psd.back().freq_hz);
}

judge::GridBounds grid_bounds(const RunFiles& field, const RunFiles& test) {
  judge::GridBounds grid;
  if (!printed(field) && !printed(test)) return grid;
  for (const double fn_hz : field.spectra.fn_hz) {
    grid.field_error.push_back(grid_error(field, fn_hz));
    grid.test_error.push_back(grid_error(test, fn_hz));
    grid.flagged.push_back(grid_flag(field, fn_hz) || grid_flag(test, fn_hz));
  }
  return grid;
}

}  // namespace

Expected<Comparison> compare_runs(const RunFiles& field, const RunFiles& test, const Requirement& requirement) {
  if (const std::string difference = frequency_difference(field, test); !difference.empty()) {
    return unexpected(difference);
  }
  if (!results::same_q(field.files.q, test.files.q)) {
    return unexpected("Q differs: " + field.files.directory + " has Q " + results::q_description(field.files.q) +
                      " (damping " + field.files.report.damping.text + "), " + test.files.directory + " has Q " +
                      results::q_description(test.files.q) + " (damping " + test.files.report.damping.text + ")");
  }
  return judge::judge(field.spectra, test.spectra, requirement, grid_bounds(field, test), field.files.fn_text);
}

}  // namespace kolmaren::compare
