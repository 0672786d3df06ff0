// A mission of three classical shocks (a half-sine, a terminal-peak
// sawtooth and a trapezoid), their SRS and rainflow fatigue values at
// kolmaren's 264 natural frequencies for exponents 4 and 6.4 at Q 10: what
// kolmaren-compare --mission computes for the shocks before judging (the
// aim: well under 0.5 s); and one pulse's row at a high natural frequency,
// where a long pulse has the most extremes to find.
#include <benchmark/benchmark.h>

#include "mission/mission_file.h"
#include "mission/mission_spectra.h"
#include "spectrum/exact_response.h"
#include "spectrum/shock_response.h"

namespace {

const char* const MISSION = R"(q = 10
exponents = [4, 6.4]
[[phase]]
name = "handling"
shock = { shape = "half-sine", peak = 30, duration = 0.011 }
count = 6
[[phase]]
name = "landing"
shock = { shape = "sawtooth", peak = 20, duration = 0.011 }
[[phase]]
name = "separation"
shock = { shape = "trapezoid", peak = 50, duration = 0.006, rise = 0.001 }
)";

void ShockMission(benchmark::State& state) {
  using namespace kolmaren;
  const mission::MissionRead read = mission::parse_mission(MISSION, "bench.toml");
  std::vector<mission::PhaseEnvironment> phases;
  for (const mission::Phase& phase : read.mission->phases) phases.push_back({phase, {}, {}});
  const std::vector<double> fn = spectrum::natural_frequencies();
  for (auto _ : state) {
    benchmark::DoNotOptimize(mission::mission_spectra(phases, 10, {4.0, 6.4}, fn, "bench.toml"));
  }
}
BENCHMARK(ShockMission)->Unit(benchmark::kMillisecond);

void ShockRowAtHighFrequency(benchmark::State& state) {
  using namespace kolmaren::spectrum;
  const Pulse pulse{PulseShape::half_sine, 30, 0.011, 0};
  for (auto _ : state) benchmark::DoNotOptimize(shock_row(pulse, 2000.0, 0.05, {4.0, 6.4}));
}
BENCHMARK(ShockRowAtHighFrequency)->Unit(benchmark::kMicrosecond);

}  // namespace
