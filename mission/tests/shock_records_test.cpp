// From a record to a mission: kolmaren-record --shocks finds two half-sines
// in a record of light Gaussian noise, and a mission's shock phase that takes
// its shocks.csv has the two half-sines' SRS enveloped and their damage
// summed, against the pulses' exact solution.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "mission/mission_file.h"
#include "mission/mission_spectra.h"
#include "spectrum/shock_response.h"
#include "tests/support/files.h"
#include "tests/support/record_run.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::mission {
namespace {

using spectrum::Pulse;
using spectrum::PulseShape;

TEST(ShockRecords, AMissionTakesTheEventsKolmarenRecordFound) {
  const Pulse drop{PulseShape::half_sine, 30, 0.011, 0}, knock{PulseShape::half_sine, -60, 0.003, 0};
  const double drop_s = 1.5, knock_s = 2.7;
  const auto signal = [&](double t) {
    double u = 0;
    for (const auto& [pulse, start] : {std::pair{drop, drop_s}, std::pair{knock, knock_s}}) {
      const double x = t - start;
      if (x > 0 && x < pulse.duration_s) u += pulse.peak_g * std::sin(std::numbers::pi * x / pulse.duration_s);
    }
    return u;
  };
  test_support::TempDir dir;
  test_support::RecordRun run;
  const double level = 0.01 * 0.01 / 4000;  // 0.01 G RMS up to 4 kHz
  run.channels = {{"accel", {{10, level}, {4000, level}}, 11, signal}};
  run.rate_hz = 20480;
  run.samples_log2 = 16;  // 3.2 s
  run.options.push_back("--shocks");
  ASSERT_EQ(test_support::make_record_run(KOLMAREN_RECORD_EXE, dir.path(), "out", run), "");
  test_support::write_file(dir / "m.toml", "q = 10\n[[phase]]\nname = \"found\"\n"
                                           "shock = { events = \"out/record/shocks.csv\" }\ncount = 2\n");
  const MissionRead read = read_mission_file(dir / "m.toml");
  ASSERT_TRUE(read.mission) << read.error;
  const Phase& phase = read.mission->phases.front();
  ASSERT_EQ(phase.measured.size(), 2u);
  // Rows up to a fifth of the rate; the noise's response stays below 0.5 %
  // of the pulses'.
  const std::vector<double> fn = {5, 20, 80, 150, 333, 700, 1500, 3000};
  const ShockPhaseSpectra got = shock_phase_spectra(phase, 10, read.mission->exponents, fn);
  for (std::size_t i = 0; i < fn.size(); ++i) {
    const spectrum::ShockRow a = spectrum::shock_row(drop, fn[i], 0.05, read.mission->exponents);
    const spectrum::ShockRow b = spectrum::shock_row(knock, fn[i], 0.05, read.mission->exponents);
    const double positive = std::max(a.positive_g, b.positive_g), negative = std::max(a.negative_g, b.negative_g);
    const double scale = std::max(positive, negative);
    EXPECT_NEAR(got.srs.positive_g[i], positive, 0.005 * scale) << fn[i];
    EXPECT_NEAR(got.srs.negative_g[i], negative, 0.005 * scale) << fn[i];
    for (std::size_t j = 0; j < read.mission->exponents.size(); ++j) {
      EXPECT_NEAR(got.exposure.fatigue[j].values[i] / (2 * (a.fatigue[j] + b.fatigue[j])), 1.0, 0.03) << fn[i];
    }
  }
}

}  // namespace
}  // namespace kolmaren::mission
