// Cost of the numerical stages at the sizes a run can reach: 5000
// breakpoints, the full 4999-point grid, and the 264-row sweep over a narrow
// (20 to 200 Hz, 180 points) and the widest (10 to 6000 Hz, 4999 points)
// grid. The sweep reports its time per (natural frequency, grid point) term
// next to the plain reference loop, so the kernel's gain is read off directly.
#include "spectrum/analysis.h"
#include "spectrum/sweep.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kolmaren;

// The program holds its tables in fixed storage for the whole run; so do
// the benchmarks.
BreakpointTable& breakpoints() {
  static BreakpointTable table;
  return table;
}
Analysis& analysis() {
  static Analysis result;
  return result;
}

// `count` breakpoints evenly spread from low_hz to high_hz. Two breakpoints
// give a flat 0.04 G^2/Hz; more alternate 0.04 and 0.02 so that every
// segment has a slope of its own.
const BreakpointTable& load_breakpoints(int count, double low_hz, double high_hz) {
  BreakpointTable& bp = breakpoints();
  bp = {};
  bp.n = count;
  for (int i = 0; i < count; ++i) {
    bp.freq[i] = low_hz + (high_hz - low_hz) * i / (count - 1);
    bp.level[i] = (count == 2 || i % 2 == 0) ? 0.04 : 0.02;
  }
  return bp;
}

// 5 % damping, exponent 4.0 and 60 s.
AnalysisParameters parameters() {
  AnalysisParameters params{};
  params.duration = 60.0;
  set_fatigue_choice(params, FATIGUE_CHOICE_EXPONENT_4);
  set_damping(params, DAMPING_RATIO_FORMAT, 0.05);
  return params;
}

// Everything as the sweep finds it in a run: slopes, grid, parameters.
Analysis& prepared_analysis(int breakpoints, double low_hz, double high_hz) {
  Analysis& result = analysis();
  analyse_psd(load_breakpoints(breakpoints, low_hz, high_hz), parameters(), result);
  return result;
}

// Seconds per (natural frequency, grid point) term; the console shows it
// with an SI prefix, so "1.5n" is 1.5 ns.
void report_terms(benchmark::State& state, int rows, int grid_points) {
  state.counters["grid_points"] = grid_points;
  state.counters["s_per_term"] =
      benchmark::Counter(static_cast<double>(rows) * grid_points,
                         benchmark::Counter::kIsIterationInvariantRate |
                             benchmark::Counter::kInvert);
}

void BM_overall_rms(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Analysis& result = prepared_analysis(n, 10.0, 6000.0);
  const BreakpointTable& bp = result.breakpoints;
  for (auto _ : state) benchmark::DoNotOptimize(overall_rms(bp, bp.level, result.slopes));
  state.counters["segments"] = n - 1;
}
BENCHMARK(BM_overall_rms)
    ->ArgName("breakpoints")
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond);

// Each grid point searches the segments from the first, so the breakpoint
// count matters as much as the grid size.
void BM_resample_uniform(benchmark::State& state) {
  Analysis& result = prepared_analysis(static_cast<int>(state.range(0)), 10.0, 6000.0);
  for (auto _ : state) {
    resample_uniform(result.breakpoints, result.slopes, result.grid);
    benchmark::ClobberMemory();
  }
  state.counters["grid_points"] = result.grid.count;
}
BENCHMARK(BM_resample_uniform)
    ->ArgName("breakpoints")
    ->Arg(2)
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond);

using SweepSums = void (*)(const UniformGrid&, double, const double*, int, double*,
                           double*);

void BM_sweep_sums(benchmark::State& state, SweepSums sums) {
  Analysis& result = prepared_analysis(2, static_cast<double>(state.range(0)),
                                      static_cast<double>(state.range(1)));
  SweepResults& out = result.sweep;
  const double zeta = parameters().damping_ratio;
  for (auto _ : state) {
    sums(result.grid, zeta, out.fn, out.rows, out.response, out.relative_disp);
    benchmark::ClobberMemory();
  }
  report_terms(state, out.rows, result.grid.count);
}
BENCHMARK_CAPTURE(BM_sweep_sums, kernel, sweep_sums)
    ->ArgNames({"low_hz", "high_hz"})
    ->Args({20, 200})
    ->Args({10, 6000})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_sweep_sums, reference, sweep_sums_reference)
    ->ArgNames({"low_hz", "high_hz"})
    ->Args({20, 200})
    ->Args({10, 6000})
    ->Unit(benchmark::kMicrosecond);

// The whole stage: natural frequencies, both sums and the per-row values.
void BM_sweep_response(benchmark::State& state) {
  Analysis& result = prepared_analysis(2, static_cast<double>(state.range(0)),
                                      static_cast<double>(state.range(1)));
  const AnalysisParameters params = parameters();
  for (auto _ : state) {
    sweep_response(result.grid, params, result.sweep);
    benchmark::ClobberMemory();
  }
  report_terms(state, result.sweep.rows, result.grid.count);
}
BENCHMARK(BM_sweep_response)
    ->ArgNames({"low_hz", "high_hz"})
    ->Args({20, 200})
    ->Args({10, 6000})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
