// Nanoseconds per number: kolmaren's line formatter against std::snprintf,
// for each conversion the program writes doubles with, and for whole result
// lines. The values are the magnitudes a run writes (1e-3 to 1e4).
//
//   kolmaren_format_bench [benchmark flags]
//   kolmaren_format_bench --differential=N   N random values per kind through
//                                            the differential check instead
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "output/formats.h"
#include "output/line.h"
#include "tests/unit/number_samples.h"

namespace {

using namespace kolmaren;

// Built once on first use from a fixed seed, so every run times the same 4096 values. Exponents
// are uniform over [-3, 4), so each decade from 1e-3 to 1e4 gets about the same share; for
// example, a draw of 1.5 gives about 31.6.
const std::vector<double>& run_values() {
  static const std::vector<double> values = [] {
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> decade(-3.0, 4.0);
    std::vector<double> v(4096);
    for (double& x : v) x = std::pow(10.0, decade(random));
    return v;
  }();
  return values;
}

void report_numbers(benchmark::State& state, int per_iteration) {
  // The counter's value is multiplied by the iteration count, divided by the elapsed time, and
  // then inverted, which gives seconds per number.
  state.counters["s_per_number"] = benchmark::Counter(
      per_iteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One conversion of every value, by the library or by format_line.
void BM_snprintf(benchmark::State& state, const char* format) {
  const std::vector<double>& values = run_values();
  char text[LINE_CAPACITY];
  for (auto _ : state) {
    for (double v : values) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
      // The format is a runtime string from the sample list, so the nonliteral-format warning is
      // silenced for this call only.
      benchmark::DoNotOptimize(std::snprintf(text, sizeof text, format, v));
#pragma GCC diagnostic pop
      // Without this, the writes into text could be dropped as never read.
      benchmark::ClobberMemory();
    }
  }
  report_numbers(state, static_cast<int>(values.size()));
}

void BM_format_line(benchmark::State& state, const char* format) {
  const std::vector<double>& values = run_values();
  for (auto _ : state) {
    for (double v : values) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
      const Line line = format_line(format, v);
#pragma GCC diagnostic pop
      benchmark::DoNotOptimize(line.length);
      benchmark::ClobberMemory();
    }
  }
  report_numbers(state, static_cast<int>(values.size()));
}

// A whole a.int row ("%lf %10.5g\n"): two numbers and the text around them.
void BM_snprintf_row(benchmark::State& state) {
  const std::vector<double>& values = run_values();
  char text[LINE_CAPACITY];
  for (auto _ : state) {
    // Each row takes the next two values, and i + 1 < size stops short of a lone last value. The
    // 4096 values give 2048 rows.
    for (size_t i = 0; i + 1 < values.size(); i += 2) {
      benchmark::DoNotOptimize(
          std::snprintf(text, sizeof text, SPECTRUM_ROW, values[i], values[i + 1]));
      benchmark::ClobberMemory();
    }
  }
  // The count is numbers, not rows, so the row figure compares directly with the single
  // conversions above.
  report_numbers(state, static_cast<int>(values.size()));
}

void BM_spectrum_row(benchmark::State& state) {
  const std::vector<double>& values = run_values();
  for (auto _ : state) {
    for (size_t i = 0; i + 1 < values.size(); i += 2) {
      const Line line = spectrum_row(values[i], values[i + 1]);
      benchmark::DoNotOptimize(line.length);
      benchmark::ClobberMemory();
    }
  }
  report_numbers(state, static_cast<int>(values.size()));
}

void register_conversions() {
  // Each conversion gets a snprintf and a format_line entry whose names end in the same format
  // text, so the two can be paired in the output.
  for (const char* format : samples::NUMBER_CONVERSIONS) {
    benchmark::RegisterBenchmark((std::string("BM_snprintf/") + format).c_str(), BM_snprintf,
                                 format);
    benchmark::RegisterBenchmark((std::string("BM_format_line/") + format).c_str(),
                                 BM_format_line, format);
  }
  benchmark::RegisterBenchmark("BM_snprintf_row/spectrum_row", BM_snprintf_row);
  benchmark::RegisterBenchmark("BM_format_line_row/spectrum_row", BM_spectrum_row);
}

// The differential check over a sample far larger than the unit test's.
int run_differential(long random_count) {
  const auto start = std::chrono::steady_clock::now();
  // The seed comes from the clock, so each check draws a new random sample. A mismatch is printed
  // with %a, which shows the exact double so it can be tried again.
  const std::vector<double> values =
      samples::all_samples(static_cast<int>(random_count), static_cast<uint64_t>(start.time_since_epoch().count()));
  std::vector<samples::Mismatch> kept;
  // The return value is the total count of differences; the entries in kept are what gets printed.
  const long mismatches = samples::differential_check(values, kept);
  for (const samples::Mismatch& m : kept)
    std::printf("%s of %a: \"%s\" instead of \"%s\"\n", m.format.c_str(), m.value,
                m.actual.c_str(), m.expected.c_str());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%zu values x %zu conversions: %ld differences from snprintf (%.1f s)\n",
              values.size(), std::size(samples::NUMBER_CONVERSIONS), mismatches, seconds);
  // The exit status is a failure if even one conversion differs from snprintf.
  return mismatches == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr char DIFFERENTIAL[] = "--differential=";
  for (int i = 1; i < argc; ++i) {
    // sizeof counts the terminating null, so subtracting 1 leaves the prefix length. That length
    // both matches the prefix and points past it at N, which atol reads as 0 when it is not a
    // number. The flag is handled before Initialize, so it never reaches the check below.
    if (std::strncmp(argv[i], DIFFERENTIAL, sizeof DIFFERENTIAL - 1) == 0)
      return run_differential(std::atol(argv[i] + sizeof DIFFERENTIAL - 1));
  }
  register_conversions();
  benchmark::Initialize(&argc, argv);
  // Any flag left after Initialize has removed its own ends the program with a failure status
  // before anything runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return EXIT_SUCCESS;
}
