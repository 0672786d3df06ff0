#include "tailor/run_analysis.h"

#include <cmath>

#include "spectrum/sweep.h"

namespace kolmaren::tailor {

namespace {

// Starts a context as kolmaren starts a run and stores the breakpoints; the
// caller has checked that they fit.
void load_breakpoints(AnalysisContext& ctx, const std::vector<Breakpoint>& breakpoints) {
  clear_context(ctx);
  ctx.breakpoints.n = static_cast<int>(breakpoints.size());
  for (size_t i = 0; i < breakpoints.size(); ++i) {
    ctx.breakpoints.freq[i] = breakpoints[i].freq_hz;
    ctx.breakpoints.level[i] = breakpoints[i].level;
  }
}

}  // namespace

RunAnalysis analyse(const std::vector<Breakpoint>& breakpoints,
                    const AnalysisParameters& params) {
  auto ctx = std::make_unique<AnalysisContext>();
  load_breakpoints(*ctx, breakpoints);
  ctx->params = params;
  RunAnalysis run;
  // The order of kolmaren's run: the grid and the input table read the
  // acceleration slopes, which the velocity and displacement stage replaces.
  run.overall_grms = overall_rms(*ctx, ctx->breakpoints.level);
  resample_uniform(*ctx);
  const BreakpointTable& bp = ctx->breakpoints;
  for (int i = 0; i < bp.n; ++i) run.breakpoints.push_back({bp.freq[i], bp.level[i]});
  run.slopes.assign(ctx->slopes.s, ctx->slopes.s + (bp.n > 1 ? bp.n - 1 : 0));
  run.grid_freq.assign(ctx->grid.freq, ctx->grid.freq + ctx->grid.count);
  run.grid_level.assign(ctx->grid.level, ctx->grid.level + ctx->grid.count);
  derive_velocity_displacement(*ctx);
  compute_sweep(*ctx);
  const SweepResults& sweep = ctx->sweep;
  run.fn.assign(sweep.fn, sweep.fn + sweep.rows);
  run.response.assign(sweep.response, sweep.response + sweep.rows);
  run.three_sigma.assign(sweep.three_sigma, sweep.three_sigma + sweep.rows);
  run.fatigue.assign(sweep.fatigue, sweep.fatigue + sweep.rows);
  run.relative_disp.assign(sweep.relative_disp, sweep.relative_disp + sweep.rows);
  return run;
}

ResponseProbe::ResponseProbe() : ctx_(std::make_unique<AnalysisContext>()) {
  clear_context(*ctx_);
}

ResponseProbe::~ResponseProbe() = default;

void ResponseProbe::set_profile(const std::vector<Breakpoint>& breakpoints) {
  breakpoints_ = breakpoints;
  load_breakpoints(*ctx_, breakpoints);
  overall_rms(*ctx_, ctx_->breakpoints.level);
  resample_uniform(*ctx_);
}

std::vector<double> ResponseProbe::response_squares(const std::vector<double>& fn,
                                                    double zeta) const {
  const int rows = static_cast<int>(fn.size());
  std::vector<double> accel(fn.size()), disp(fn.size());
  sweep_sums(ctx_->grid, zeta, fn.data(), rows, accel.data(), disp.data());
  return accel;
}

std::vector<double> ResponseProbe::response_square_gradients(const std::vector<double>& fn,
                                                             double zeta) const {
  const UniformGrid& grid = ctx_->grid;
  const BreakpointTable& bp = ctx_->breakpoints;
  const int n = bp.n;
  const int rows = static_cast<int>(fn.size());
  // Segment of every grid point and its position t in it on log axes: the
  // level there is level_s^(1 - t) level_(s+1)^t.
  std::vector<int> segment(static_cast<size_t>(grid.count));
  std::vector<double> t(static_cast<size_t>(grid.count));
  int s = 0;
  for (int j = 0; j < grid.count; ++j) {
    while (s < n - 2 && grid.freq[j] > bp.freq[s + 1]) ++s;
    segment[static_cast<size_t>(j)] = s;
    t[static_cast<size_t>(j)] =
        std::log(grid.freq[j] / bp.freq[s]) / std::log(bp.freq[s + 1] / bp.freq[s]);
  }
  auto part = std::make_unique<UniformGrid>();
  part->df = grid.df;
  std::vector<double> gradient(static_cast<size_t>(rows) * static_cast<size_t>(n));
  std::vector<double> accel(fn.size()), disp(fn.size());
  for (int i = 0; i < n; ++i) {
    // Breakpoint i carries the grid points of the segments on either side.
    part->count = 0;
    for (int j = 0; j < grid.count; ++j) {
      const int seg = segment[static_cast<size_t>(j)];
      const double tj = t[static_cast<size_t>(j)];
      double weight = 0.0;
      if (seg == i) weight = 1.0 - tj;
      else if (seg == i - 1) weight = tj;
      else continue;
      part->freq[part->count] = grid.freq[j];
      part->level[part->count] = grid.level[j] * weight;
      ++part->count;
    }
    sweep_sums(*part, zeta, fn.data(), rows, accel.data(), disp.data());
    for (int r = 0; r < rows; ++r)
      gradient[static_cast<size_t>(r) * static_cast<size_t>(n) + static_cast<size_t>(i)] =
          accel[static_cast<size_t>(r)];
  }
  return gradient;
}

}  // namespace kolmaren::tailor
