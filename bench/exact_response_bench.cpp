// Cost of the exact response engine: all 264 rows of kolmaren's sweep for
// one Q, on a 4-breakpoint qualification level and on PSDs of up to 5000
// breakpoints, next to the cost of the transcendental functions each
// integrand evaluation calls (one exp, one expm1), so the time per
// evaluation can be read against the machine.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "spectrum/exact_response.h"

namespace {

using namespace kolmaren::spectrum;

// `count` breakpoints spread evenly on log axes from 20 to 2000 Hz,
// alternating 0.04 and 0.02 G^2/Hz; 4 is the shape of a qualification level
// (20, 50, 800, 2000 Hz).
LogLogPsd psd_of(int count) {
  if (count == 4) return LogLogPsd({{20, 0.026}, {50, 0.16}, {800, 0.16}, {2000, 0.026}});
  std::vector<PsdBreakpoint> b;
  for (int i = 0; i < count; ++i) {
    const double f = 20.0 * std::pow(100.0, static_cast<double>(i) / (count - 1));
    b.push_back({f, i % 2 == 0 ? 0.04 : 0.02});
  }
  return LogLogPsd(b);
}

void BM_exact_response_spectrum(benchmark::State& state) {
  const LogLogPsd psd = psd_of(static_cast<int>(state.range(0)));
  const double zeta = 1.0 / (2.0 * static_cast<double>(state.range(1)));
  const std::vector<double> fn = natural_frequencies();
  for (auto _ : state) benchmark::DoNotOptimize(exact_response_spectrum(psd, fn, zeta));
  long evaluations = 0;
  for (const double f : fn) evaluations += exact_evaluations(psd, f, zeta);
  state.counters["evals_per_row"] = static_cast<double>(evaluations) / static_cast<double>(fn.size());
  state.counters["s_per_eval"] = benchmark::Counter(static_cast<double>(evaluations),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_exact_response_spectrum)
    ->ArgNames({"breakpoints", "Q"})
    ->Args({4, 10})
    ->Args({4, 50})
    ->Args({4, 200})
    ->Args({2, 10})
    ->Args({16, 10})
    ->Args({128, 10})
    ->Args({1024, 10})
    ->Args({5000, 10})
    ->Unit(benchmark::kMicrosecond);

// One exp and one expm1 per integrand evaluation, on arguments like the
// engine's; the chain makes each call wait for the one before.
void BM_exp_and_expm1(benchmark::State& state) {
  double x = 0.3;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      const double a = std::exp(x);
      const double b = std::expm1(-x);
      x = 0.3 + 1e-20 * (a + b);
    }
    benchmark::DoNotOptimize(x);
  }
  state.counters["s_per_pair"] = benchmark::Counter(1000.0, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_exp_and_expm1)->Unit(benchmark::kMicrosecond);

void BM_pow(benchmark::State& state) {
  double x = 1.3;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) x = 1.3 + 1e-20 * std::pow(x, 2.7);
    benchmark::DoNotOptimize(x);
  }
  state.counters["s_per_call"] = benchmark::Counter(1000.0, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_pow)->Unit(benchmark::kMicrosecond);

}  // namespace
