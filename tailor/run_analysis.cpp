/*
 * Turns breakpoint lists into kolmaren's tables and runs its stages on them: analyse() runs the
 * whole analysis once, while a ResponseProbe keeps one profile's grid in its Tables and answers
 * many response queries on it. set_profile() must come before response_squares() or
 * response_square_gradients(), since both read the grid and breakpoint table it builds. The
 * gradient method also rewrites the shared scratch grid `part`, so two calls on one probe use the
 * same storage.
 */
#include "tailor/run_analysis.h"

#include <cmath>

#include "spectrum/sweep.h"

namespace kolmaren::tailor {

std::vector<spectrum::PsdBreakpoint> psd_of(const std::vector<Breakpoint>& breakpoints) {
  std::vector<spectrum::PsdBreakpoint> psd;
  psd.reserve(breakpoints.size());
  for (const Breakpoint& b : breakpoints) psd.push_back({b.freq_hz, b.level});
  return psd;
}

BreakpointTable breakpoint_table(const std::vector<Breakpoint>& breakpoints) {
  BreakpointTable bp{};
  // The table's arrays are filled by index, so the caller keeps the breakpoints within MAX_POINTS,
  // the table's capacity.
  bp.n = static_cast<int>(breakpoints.size());
  for (size_t i = 0; i < breakpoints.size(); ++i) {
    bp.freq[i] = breakpoints[i].freq_hz;
    bp.level[i] = breakpoints[i].level;
  }
  return bp;
}

std::unique_ptr<Analysis> analyse(const std::vector<Breakpoint>& breakpoints,
                                  const AnalysisParameters& params) {
  auto entered = std::make_unique<BreakpointTable>(breakpoint_table(breakpoints));
  auto result = std::make_unique<Analysis>();
  analyse_psd(*entered, params, *result);
  return result;
}

struct ResponseProbe::Tables {
  BreakpointTable bp;
  SlopeTable slopes;
  UniformGrid grid;
  UniformGrid part;  // the grid points one breakpoint's level reaches
};

ResponseProbe::ResponseProbe() : t_(std::make_unique<Tables>()) {}

ResponseProbe::~ResponseProbe() = default;

void ResponseProbe::set_profile(const std::vector<Breakpoint>& breakpoints) {
  t_->bp = breakpoint_table(breakpoints);
  // Same order as kolmaren: resample_uniform reads the slopes that overall_rms fills in, and it
  // runs after the frequency floor has been applied to the table.
  overall_rms(t_->bp, t_->bp.level, t_->slopes);
  apply_frequency_floor(t_->bp);
  resample_uniform(t_->bp, t_->slopes, t_->grid);
}

std::vector<double> ResponseProbe::response_squares(const std::vector<double>& fn,
                                                    double zeta) const {
  const int rows = static_cast<int>(fn.size());
  std::vector<double> accel(fn.size()), disp(fn.size());
  // sweep_sums also fills the displacement sums; only the acceleration sums, R^2 per row, are
  // returned.
  sweep_sums(t_->grid, zeta, fn.data(), rows, accel.data(), disp.data());
  return accel;
}

std::vector<double> ResponseProbe::response_square_gradients(const std::vector<double>& fn,
                                                             double zeta) const {
  const UniformGrid& grid = t_->grid;
  const BreakpointTable& bp = t_->bp;
  const int n = bp.n;
  const int rows = static_cast<int>(fn.size());
  const size_t points = static_cast<size_t>(grid.count);
  // Segment of every grid point and its position t in it on log axes: the
  // level there is level_s^(1 - t) level_(s+1)^t.
  std::vector<int> segment(points);
  std::vector<double> t(points);
  int s = 0;
  for (size_t j = 0; j < points; ++j) {
    while (s < n - 2 && grid.freq[j] > bp.freq[s + 1]) ++s;
    segment[j] = s;
    t[j] = std::log(grid.freq[j] / bp.freq[s]) / std::log(bp.freq[s + 1] / bp.freq[s]);
  }
  UniformGrid& part = t_->part;
  part.df = grid.df;
  const size_t columns = static_cast<size_t>(n);
  std::vector<double> gradient(fn.size() * columns);
  std::vector<double> accel(fn.size()), disp(fn.size());
  for (int i = 0; i < n; ++i) {
    // Breakpoint i carries the grid points of the segments on either side.
    part.count = 0;
    for (size_t j = 0; j < points; ++j) {
      double weight = 0.0;
      // d(level)/d(ln level_s) is (1 - t) times the level, and for level_(s+1) it is t times the
      // level; R^2 is linear in the grid levels, so sweeping the weighted levels gives the
      // derivative. At t = 0.5 each side gets half.
      if (segment[j] == i) weight = 1.0 - t[j];
      else if (segment[j] == i - 1) weight = t[j];
      else continue;
      part.freq[part.count] = grid.freq[j];
      part.level[part.count] = grid.level[j] * weight;
      ++part.count;
    }
    sweep_sums(part, zeta, fn.data(), rows, accel.data(), disp.data());
    // Row-major: row r, column i.
    for (size_t r = 0; r < fn.size(); ++r) gradient[r * columns + static_cast<size_t>(i)] = accel[r];
  }
  return gradient;
}

}  // namespace kolmaren::tailor
