// kolmaren-record's response engine against the machine: nanoseconds per
// sample and natural frequency for the whole tracker (filter, reversals,
// rainflow), for the filter's arithmetic alone, and for the two limits the
// filter meets: the recurrence's dependency chain (one multiply and one
// subtraction per sample that must wait for the last) and the machine's
// rate of independent scalar multiplies and adds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "record/response.h"
#include "record/sdof.h"

namespace {

using namespace kolmaren::record;

constexpr double RATE = 10000;
constexpr double ZETA = 0.05;
constexpr std::size_t BLOCK = 1 << 16;

// Band-limited noise: white noise through a short moving average, so that
// the responses have the reversals of a real record.
std::vector<double> noise() {
  std::mt19937_64 random(3);
  std::normal_distribution<double> normal;
  std::vector<double> white(BLOCK + 4), x(BLOCK);
  for (double& v : white) v = normal(random);
  for (std::size_t i = 0; i < BLOCK; ++i) x[i] = (white[i] + white[i + 1] + white[i + 2]) / 3;
  return x;
}

void set_rate(benchmark::State& state, double operations_per_sample) {
  const auto samples = static_cast<double>(state.iterations()) * BLOCK;
  state.counters["s_per_sample"] = benchmark::Counter(samples, benchmark::Counter::kIsRate |
                                                                   benchmark::Counter::kInvert);
  state.counters["flops_per_sample"] = operations_per_sample;
}

// The whole tracker at one natural frequency.
void BM_tracker(benchmark::State& state) {
  const std::vector<double> x = noise();
  ResponseTracker tracker(static_cast<double>(state.range(0)), ZETA, RATE, {4.0, 6.4});
  for (auto _ : state) {
    tracker.process(x.data(), x.size());
    benchmark::ClobberMemory();
  }
  set_rate(state, 18);
}
BENCHMARK(BM_tracker)->Arg(10)->Arg(100)->Arg(1000)->ArgName("fn_hz");

// Four trackers of one channel as kolmaren-record runs them: filtered side
// by side in vector lanes, then each one's reversals; one thread. Time per
// sample and natural frequency.
void BM_four_lanes(benchmark::State& state) {
  const std::vector<double> x = noise();
  const double fn = static_cast<double>(state.range(0));
  ResponseSet set(1);
  for (double f : {fn, fn * 1.03, fn * 1.06, fn * 1.09}) set.add(0, ResponseTracker(f, ZETA, RATE, {4.0, 6.4}));
  const std::vector<std::vector<double>> block = {x};
  for (auto _ : state) {
    set.process(block, x.size());
    benchmark::ClobberMemory();
  }
  const auto sample_fn = static_cast<double>(state.iterations()) * BLOCK * 4;
  state.counters["s_per_sample"] = benchmark::Counter(sample_fn, benchmark::Counter::kIsRate |
                                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_four_lanes)->Arg(10)->Arg(100)->Arg(1000)->ArgName("fn_hz");

// The filter's arithmetic as the tracker does it: the state update, both
// outputs and both sums of squares (10 multiplies, 8 adds), no reversals.
void BM_filter_arithmetic(benchmark::State& state) {
  const std::vector<double> x = noise();
  const SdofCoefficients c = sdof_coefficients(100, ZETA, RATE);
  double w1 = 0, w2 = 0, sy = 0, sd = 0;
  for (auto _ : state) {
    for (double u : x) {
      const double w = u - c.a1 * w1 - c.a2 * w2;
      const double y = c.b0 * w + c.b1 * w1 + c.b2 * w2;
      const double d = c.c0 * w + c.c1 * w1 + c.c2 * w2;
      w2 = w1;
      w1 = w;
      sy += y * y;
      sd += d * d;
    }
    benchmark::DoNotOptimize(sy);
    benchmark::DoNotOptimize(sd);
  }
  set_rate(state, 18);
}
BENCHMARK(BM_filter_arithmetic);

// The dependency chain alone: w = u - a1 w1 - a2 w2, where a1 w1 and the
// subtraction must wait for the previous w.
void BM_recurrence_chain(benchmark::State& state) {
  const std::vector<double> x = noise();
  const SdofCoefficients c = sdof_coefficients(100, ZETA, RATE);
  double w1 = 0, w2 = 0;
  for (auto _ : state) {
    for (double u : x) {
      const double w = u - c.a1 * w1 - c.a2 * w2;
      w2 = w1;
      w1 = w;
    }
    benchmark::DoNotOptimize(w1);
  }
  set_rate(state, 4);
}
BENCHMARK(BM_recurrence_chain);

// The machine's rate of independent scalar multiply-add pairs: eight
// independent accumulators, two operations each per sample.
void BM_independent_flops(benchmark::State& state) {
  const std::vector<double> x = noise();
  double s[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  const double k[8] = {0.5, 0.25, 0.125, 0.75, 0.3, 0.6, 0.9, 0.1};
  for (auto _ : state) {
    for (double u : x) {
      for (int j = 0; j < 8; ++j) s[j] = s[j] * k[j] + u;
    }
    benchmark::DoNotOptimize(s);
  }
  set_rate(state, 16);
}
BENCHMARK(BM_independent_flops);

}  // namespace

BENCHMARK_MAIN();
