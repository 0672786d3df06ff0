// kolmaren-record's response engine against the machine: nanoseconds per
// sample and natural frequency for a bank of trackers (filter, reversals,
// rainflow) at each vector width, for the filter's arithmetic alone, and
// for the two limits the filter meets: the recurrence's dependency chain
// (one multiply and one subtraction per sample that must wait for the last)
// and the machine's rate of independent scalar multiplies and adds; and the
// powers of the rainflow sums, as vectors and by the C library; and the
// Welch PSD per sample, at segment lengths of many small factors and a prime.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "spectrum/powers.h"
#include "record/response.h"
#include "record/sdof.h"
#include "record/welch.h"

namespace {

using namespace kolmaren::record;
using kolmaren::spectrum::raise_all;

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

// The whole tracker at one natural frequency (alone it still fills a bank
// of eight lanes, seven of them idle).
void BM_tracker(benchmark::State& state) {
  const std::vector<double> x = noise();
  ResponseTracker tracker(static_cast<double>(state.range(0)), ZETA, RATE, {4.0, 6.4});
  for (auto _ : state) {
    tracker.process(x.data(), x.size());
    benchmark::ClobberMemory();
  }
  set_rate(state, 22);
}
BENCHMARK(BM_tracker)->Arg(10)->Arg(100)->Arg(1000)->ArgName("fn_hz");

// A bank of eight trackers of one channel as kolmaren-record runs them:
// filtered side by side in vector lanes of the given width, then each
// one's reversals and rainflow count; one thread. Time per sample and
// natural frequency.
void BM_bank(benchmark::State& state) {
  const auto width = static_cast<std::size_t>(state.range(1));
  if (!use_filter_width(width)) {
    state.SkipWithError("this processor lacks that vector width");
    return;
  }
  const std::vector<double> x = noise();
  const double fn = static_cast<double>(state.range(0));
  ResponseSet set(1);
  const std::size_t lanes = ResponseSet::LANES;
  for (std::size_t k = 0; k < lanes; ++k) {
    set.add(0, ResponseTracker(fn * (1 + 0.03 * static_cast<double>(k)), ZETA, RATE, {4.0, 6.4}));
  }
  const std::vector<std::vector<double>> block = {x};
  for (auto _ : state) {
    set.process(block, x.size());
    benchmark::ClobberMemory();
  }
  use_filter_width(filter_widths().front());
  const auto sample_fn = static_cast<double>(state.iterations()) * BLOCK * static_cast<double>(lanes);
  state.counters["s_per_sample"] = benchmark::Counter(sample_fn, benchmark::Counter::kIsRate |
                                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_bank)->ArgsProduct({{10, 100, 1000}, {8, 4, 2}})->ArgNames({"fn_hz", "width"});

// The filter's arithmetic as the tracker does it, in a scalar loop: the
// state update (2 multiplies, 2 subtractions), the five-tap acceleration
// and three-tap displacement (8 multiplies, 6 adds), both sums of squares
// (2 multiplies, 2 adds): 22 operations, no reversals.
void BM_filter_arithmetic(benchmark::State& state) {
  const std::vector<double> x = noise();
  const SdofCoefficients c = sdof_coefficients(100, ZETA, RATE);
  double w1 = 0, w2 = 0, w3 = 0, w4 = 0, sy = 0, sd = 0;
  for (auto _ : state) {
    for (double u : x) {
      const double w = (u - c.a2 * w2) - c.a1 * w1;
      const double y = c.b[0] * w + c.b[1] * w1 + c.b[2] * w2 + c.b[3] * w3 + c.b[4] * w4;
      const double d = c.c[0] * w + c.c[1] * w1 + c.c[2] * w2;
      w4 = w3;
      w3 = w2;
      w2 = w1;
      w1 = w;
      sy += y * y;
      sd += d * d;
    }
    benchmark::DoNotOptimize(sy);
    benchmark::DoNotOptimize(sd);
  }
  set_rate(state, 22);
}
BENCHMARK(BM_filter_arithmetic);

// The dependency chain alone: w = (u - a2 w2) - a1 w1, where a1 w1 and the
// last subtraction must wait for the previous w.
void BM_recurrence_chain(benchmark::State& state) {
  const std::vector<double> x = noise();
  const SdofCoefficients c = sdof_coefficients(100, ZETA, RATE);
  double w1 = 0, w2 = 0;
  for (auto _ : state) {
    for (double u : x) {
      const double w = (u - c.a2 * w2) - c.a1 * w1;
      w2 = w1;
      w1 = w;
    }
    benchmark::DoNotOptimize(w1);
  }
  set_rate(state, 4);
}
BENCHMARK(BM_recurrence_chain);

// amplitude^6.4 for the rainflow sums: as vectors, a batch at a time, and
// one by one through the C library, per value.
std::vector<double> amplitudes() {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> u(0.001, 3);
  std::vector<double> a(256);
  for (double& v : a) v = u(random);
  return a;
}
void BM_powers_as_vectors(benchmark::State& state) {
  const std::vector<double> a = amplitudes();
  std::vector<double> out(a.size());
  for (auto _ : state) {
    raise_all(a.data(), a.size(), 6.4, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["s_per_value"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(a.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_powers_as_vectors);
void BM_powers_by_the_library(benchmark::State& state) {
  const std::vector<double> a = amplitudes();
  std::vector<double> out(a.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = std::exp(6.4 * std::log(a[i]));
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["s_per_value"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(a.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_powers_by_the_library);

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

// The Welch PSD, nanoseconds per sample: 10 000 (1 Hz at 10 kHz), 8192 and
// the prime 10 007, which the transform takes by its slow general butterfly.
void BM_welch(benchmark::State& state) {
  const std::vector<double> x = noise();
  WelchPsd welch(static_cast<std::size_t>(state.range(0)), RATE, false);
  for (auto _ : state) {
    welch.add(x.data(), x.size());
    benchmark::DoNotOptimize(welch.averages());
  }
  state.counters["s_per_sample"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(x.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_welch)->Arg(10000)->Arg(8192)->Arg(10007)->ArgName("nfft");

}  // namespace

BENCHMARK_MAIN();
