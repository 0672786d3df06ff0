// A mission of a two-segment log sweep, a four-tone dwell and a
// sine-on-random phase, its spectra at kolmaren's 264 natural frequencies
// for exponents 4 and 6.4: what kolmaren-compare --mission computes for the
// field before judging (the aim: well under 50 ms).
#include <benchmark/benchmark.h>

#include "mission/mission_file.h"
#include "mission/mission_spectra.h"
#include "spectrum/exact_response.h"

namespace {

const char* const MISSION = R"(q = 10
exponents = [4, 6.4]
[[phase]]
name = "run-up"
sweep = { from = 10, to = 500, octaves_per_minute = 1, sweeps = 2 }
amplitude = [[10, 0.05], [40, 0.8], [500, 0.8]]
[[phase]]
name = "propeller"
sine = [[85, 1.5], [170, 0.8], [255, 0.4], [340, 0.2]]
duration = 3600
[[phase]]
name = "cruise"
psd = "cruise.psd"
sine = [[85, 0.8]]
duration = 7200
)";

void TonalMission(benchmark::State& state) {
  using namespace kolmaren;
  const mission::MissionRead read = mission::parse_mission(MISSION, "bench.toml");
  std::vector<mission::PhaseEnvironment> phases;
  for (const mission::Phase& phase : read.mission->phases) phases.push_back({phase, {}, {}});
  phases[2].measurements.emplace_back(std::vector<spectrum::PsdBreakpoint>{{20, 0.0025}, {80, 0.007}, {1000, 0.007}, {2000, 0.0025}});
  phases[2].origins.push_back("cruise.psd");
  const std::vector<double> fn = spectrum::natural_frequencies();
  for (auto _ : state) {
    benchmark::DoNotOptimize(mission::mission_spectra(phases, 10, {4.0, 6.4}, fn, "bench.toml"));
  }
}
BENCHMARK(TonalMission)->Unit(benchmark::kMillisecond);

}  // namespace
