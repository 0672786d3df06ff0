// kolmaren-tailor's whole run, processor time: examples/field.psd alone as
// a mission, and a five-phase life (take-off twice, climb, cruise, a
// manoeuvre and landing) judged for exponents 4, 6.4 and 8, each tailored
// into a five-minute test and its kolmaren run written. The aims: under
// 0.2 s and 0.5 s.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tailor/options.h"
#include "tailor/tailor_run.h"

namespace {

namespace fs = std::filesystem;

const std::string EXAMPLES = KOLMAREN_SOURCE_DIR "/examples/";

const std::string FIELD_MISSION = "q = 10\nexponents = [4, 6.4]\n"
                                  "[[phase]]\nname = \"field\"\npsd = \"" + EXAMPLES + "field.psd\"\nduration = 3600\n";

const std::string FIVE_PHASES =
    "q = 10\nexponents = [4, 6.4, 8]\n"
    "[[phase]]\nname = \"take-off\"\npsd = \"" + EXAMPLES + "takeoff.psd\"\nduration = 600\noccurrences = 2\n"
    "[[phase]]\nname = \"climb\"\npsd = \"" + EXAMPLES + "profile.psd\"\nduration = 900\n"
    "[[phase]]\nname = \"cruise\"\npsd = \"" + EXAMPLES + "cruise.psd\"\nduration = 7200\n"
    "[[phase]]\nname = \"manoeuvre\"\npsd = \"" + EXAMPLES + "field.psd\"\nduration = 1200\n"
    "[[phase]]\nname = \"landing\"\npsd = \"" + EXAMPLES + "landing.psd\"\nduration = 300\n";

// One tailoring of `mission` into a 300 s test, written under a fresh folder.
void TailorMission(benchmark::State& state, const std::string& mission) {
  using namespace kolmaren::tailor;
  const fs::path folder = fs::temp_directory_path() / ("kolmaren_tailor_bench_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path file = folder / "mission.toml";
  std::ofstream(file) << mission;
  const std::vector<std::string> args = {"--mission", file.string(), "--duration", "300", "--out-dir",
                                         (folder / "test").string()};
  const ParsedOptions parsed = parse_options(args);
  if (!parsed.options) {
    state.SkipWithError(parsed.error.c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(folder / "test");
    state.ResumeTiming();
    const TailorOutcome outcome = run_tailor(*parsed.options);
    if (outcome.status != EXIT_MET) state.SkipWithError(("not covered: " + outcome.error).c_str());
  }
  fs::remove_all(folder);
}

void FieldPsd(benchmark::State& state) { TailorMission(state, FIELD_MISSION); }
void FivePhaseMission(benchmark::State& state) { TailorMission(state, FIVE_PHASES); }

BENCHMARK(FieldPsd)->Unit(benchmark::kMillisecond);
BENCHMARK(FivePhaseMission)->Unit(benchmark::kMillisecond);

}  // namespace
