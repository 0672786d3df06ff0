// A mission of a measured shock (1 s at 100 kHz: a pyrotechnic-like sum of
// damped sines over noise, read from a text record) and three classical
// pulses, judged at kolmaren's 264 natural frequencies: the mission read
// with the record, its SRS and fatigue values for exponents 4 and 6.4 at
// Q 10, and the shock requirement judged against a half-sine test, as
// kolmaren-compare --mission does (the aim: under 0.5 s); and the measured
// shock's row at the highest natural frequency, where it has the most
// extremes to refine.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "judge/shock.h"
#include "mission/mission_file.h"
#include "mission/mission_spectra.h"
#include "spectrum/damped_sines.h"
#include "spectrum/exact_response.h"
#include "spectrum/sampled_shock.h"

namespace {

namespace fs = std::filesystem;
using namespace kolmaren;

constexpr double RATE = 100e3;
constexpr int SAMPLES = 100000;  // 1 s

const char* const MISSION = R"(q = 10
exponents = [4, 6.4]
[[phase]]
name = "separation"
shock = { record = "pyro.csv" }
[[phase]]
name = "handling"
shock = { shape = "half-sine", peak = 30, duration = 0.011 }
count = 6
[[phase]]
name = "landing"
shock = { shape = "sawtooth", peak = 20, duration = 0.011 }
[[phase]]
name = "stage"
shock = { shape = "trapezoid", peak = 50, duration = 0.006, rise = 0.001 }
)";

// The record and the mission in a folder of their own, made once.
fs::path mission_file() {
  static const fs::path folder = [] {
    const fs::path dir = fs::temp_directory_path() / "kolmaren-measured-shock-bench";
    fs::create_directories(dir);
    const std::vector<spectrum::DampedSine> pyro = {
        {450, 120, 0.04, 0.2}, {1800, -300, 0.03, 0.2005}, {5200, 500, 0.02, 0.201}};
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 2.0);
    std::ofstream record(dir / "pyro.csv");
    record << "time_s,acceleration_g\n";
    char line[64];
    for (int k = 0; k < SAMPLES; ++k) {
      const double t = k / RATE;
      std::snprintf(line, sizeof line, "%.12g,%.9g\n", t, spectrum::damped_sines_at(pyro, t) + noise(random));
      record << line;
    }
    std::ofstream(dir / "m.toml") << MISSION;
    return dir;
  }();
  return folder / "m.toml";
}

void MeasuredShockMissionJudged(benchmark::State& state) {
  const fs::path file = mission_file();
  const std::vector<double> fn = spectrum::natural_frequencies();
  const judge::Requirement requirement{};
  const spectrum::Pulse test{spectrum::PulseShape::half_sine, 400, 0.0005, 0};
  for (auto _ : state) {
    const mission::MissionRead read = mission::read_mission_file(file);
    std::vector<mission::PhaseEnvironment> phases;
    for (const mission::Phase& phase : read.mission->phases) phases.push_back({phase, {}, {}});
    const mission::MissionSpectra m = mission::mission_spectra(phases, 10, {4.0, 6.4}, fn, file.string());
    benchmark::DoNotOptimize(
        judge::judge_shocks(fn, m.shocks->maximax_g, judge::pulse_srs(test, 10, fn), requirement, "a half-sine"));
  }
}
BENCHMARK(MeasuredShockMissionJudged)->Unit(benchmark::kMillisecond);

void MeasuredShockRowAtHighestFrequency(benchmark::State& state) {
  const mission::MissionRead read = mission::read_mission_file(mission_file());
  const spectrum::SampledShock& shock = read.mission->phases.front().measured.front();
  for (auto _ : state) benchmark::DoNotOptimize(spectrum::sampled_shock_row(shock, 10000.0, 0.05, {4.0, 6.4}));
}
BENCHMARK(MeasuredShockRowAtHighestFrequency)->Unit(benchmark::kMillisecond);

}  // namespace
