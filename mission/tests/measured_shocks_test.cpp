// Measured shock phases and damped-sine sums in a mission: a record's
// samples, or the events of a shocks.csv, read into the phase; their SRS
// and fatigue values against the exact classical pulses they sample (one
// shock's times the count and occurrences, events enveloped and their
// damage summed); bad keys and files named by line and key.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "cli/formatted.h"
#include "mission/mission_file.h"
#include "mission/mission_spectra.h"
#include "mission/phase_text.h"
#include "spectrum/exact_response.h"
#include "spectrum/shock_response.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::mission {
namespace {

using spectrum::Pulse;
using spectrum::PulseShape;

// Pulses this fine have many samples: an 11 ms half-sine spans 1100 samples and a 6 ms sawtooth
// spans 600.
constexpr double RATE = 100e3;  // reaches every natural frequency, to 10 kHz, at a fifth of it

// A pulse's samples as a text record with its time column, from `start_s`.
std::string pulse_record(const Pulse& p, double start_s, const char* heading = "time_s,acceleration_g") {
  // The record opens with its header line, and a caller may pass a different heading.
  std::string text = std::string(heading) + "\n";
  // This is the pulse's length in samples, rounded: for example, 0.011 s × 100e3 gives n = 1100.
  const auto n = static_cast<long>(std::llround(p.duration_s * RATE));
  // The loop runs one sample past the pulse, to k = n + 1, and that sample is left at zero. A
  // half-sine ends at zero anyway. The sawtooth, which ramps to its peak at k = n, therefore falls
  // back to zero within one sample interval.
  for (long k = 0; k <= n + 1; ++k) {
    const double t = static_cast<double>(k) / RATE;
    double u = 0;
    // The half-sine is peak·sin(πt/T), which is zero at both ends. Any other shape is taken as a
    // linear ramp from 0 up to the peak at t = T.
    if (k <= n) u = p.shape == PulseShape::half_sine ? p.peak_g * std::sin(std::numbers::pi * t / p.duration_s)
                                                     : p.peak_g * t / p.duration_s;
    // Times are shifted by `start_s` so that a sample file can sit at the event time its
    // shocks.csv lists. The %.12g format keeps enough digits for the rate read back from the time
    // column to match RATE.
    text += cli::formatted("%.12g,%.12g\n", start_s + t, u);
  }
  return text;
}

// Only the `shock` value and any trailing keys differ between cases. The mission always has q =
// 10, exponents 4 and 6.4, and one phase named "measured". Records named in `shock` are written
// beside m.toml in the same folder.
MissionRead mission_with(const test_support::TempDir& dir, const std::string& shock, const std::string& more = "") {
  test_support::write_file(dir / "m.toml", "q = 10\nexponents = [4, 6.4]\n[[phase]]\nname = \"measured\"\nshock = " +
                                               shock + "\n" + more);
  return read_mission_file(dir / "m.toml");
}

// This is the reference for a measured phase. At each natural frequency, the positive and negative
// SRS are the largest over `pulses`, and each exponent's fatigue is the sum over pulses of one
// shock's damage times `shocks`.
void expect_spectra(const ShockPhaseSpectra& got, const std::vector<Pulse>& pulses, double shocks,
                    const std::vector<double>& fn, const char* what) {
  // The damping ratio 1/(2Q) with Q = 10 gives 0.05, to match the q = 10 that mission_with writes.
  const double zeta = 1 / (2 * 10.0);
  for (std::size_t i = 0; i < fn.size(); ++i) {
    double positive = 0, negative = 0;
    std::vector<double> fatigue(2, 0.0);
    for (const Pulse& p : pulses) {
      const spectrum::ShockRow row = spectrum::shock_row(p, fn[i], zeta, {4, 6.4});
      positive = std::max(positive, row.positive_g);
      negative = std::max(negative, row.negative_g);
      // For example, count 3 with occurrences 2 passes `shocks` = 6, so each pulse's one-shock
      // damage counts six times.
      for (std::size_t j = 0; j < 2; ++j) fatigue[j] += row.fatigue[j] * shocks;
    }
    // The sawtooth's drop takes one sample here: 1/600 of the pulse.
    const double scale = std::max(positive, negative);
    // Both sides are held to 0.5 % of the larger of the two SRS values. The smaller side is
    // therefore judged on the same absolute scale and is not held to a tight relative bound.
    EXPECT_NEAR(got.srs.positive_g[i], positive, 5e-3 * scale) << what << " " << fn[i];
    EXPECT_NEAR(got.srs.negative_g[i], negative, 5e-3 * scale) << what << " " << fn[i];
    for (std::size_t j = 0; j < 2; ++j) {
      // Fatigue is compared as a ratio within 3 %, because its magnitude changes widely across the
      // natural frequencies.
      EXPECT_NEAR(got.exposure.fatigue[j].values[i] / fatigue[j], 1.0, 0.03) << what << " " << fn[i];
    }
  }
}

TEST(MeasuredShocks, ARecordsSamplesAreOneShock) {
  const test_support::TempDir dir;
  const Pulse pulse{PulseShape::half_sine, 30, 0.011, 0};
  test_support::write_file(dir / "drop.csv", pulse_record(pulse, 0.0));
  // Count 3 and occurrences 2 make six shocks of the one recorded event. The reference below is
  // passed `shocks` = 6 to match.
  const MissionRead read = mission_with(dir, "{ record = \"drop.csv\" }", "count = 3\noccurrences = 2\n");
  ASSERT_TRUE(read.mission) << read.error;
  const Phase& phase = read.mission->phases.front();
  EXPECT_TRUE(phase.shock());
  EXPECT_EQ(phase.measured.size(), 1u);
  // The description names the record, its single event and the per-event count.
  EXPECT_EQ(source_text(phase), "measured drop.csv (1 event), 3 shocks per event");
  const std::vector<double> fn = {5, 30, 90, 400, 2000, 9000};
  expect_spectra(shock_phase_spectra(phase, 10, {4, 6.4}, fn), {pulse}, 6, fn, "record");
}

TEST(MeasuredShocks, EventsOfAShocksFileAreEnvelopedAndTheirDamageSummed) {
  const test_support::TempDir dir;
  // There are two unlike events: an 11 ms half-sine at 30 g placed at 1.25 s, and a 6 ms sawtooth
  // at 45 g placed at 4.5 s.
  const Pulse drop{PulseShape::half_sine, 30, 0.011, 0}, bump{PulseShape::sawtooth, 45, 0.006, 0};
  // The index and its sample files are kept in one folder. The samples_file column names files
  // beside shocks.csv, while the mission names the index relative to m.toml.
  std::filesystem::create_directories(dir / "out" / "accel");
  test_support::write_file(dir / "out" / "accel" / "shock_01.csv", pulse_record(drop, 1.25));
  test_support::write_file(dir / "out" / "accel" / "shock_02.csv", pulse_record(bump, 4.5));
  // Only the sample files are written. The srs_file column's files do not exist, yet the read
  // below is expected to succeed.
  test_support::write_file(dir / "out" / "accel" / "shocks.csv",
                           "time_s,peak_g,duration_s,srs_file,samples_file\n"
                           "1.25,30,0.011,shock_01_srs.csv,shock_01.csv\n"
                           "4.5,45,0.006,shock_02_srs.csv,shock_02.csv\n");
  // No count or occurrences is given, so each event is one shock and the reference uses `shocks` =
  // 1.
  const MissionRead read = mission_with(dir, "{ events = \"out/accel/shocks.csv\" }");
  ASSERT_TRUE(read.mission) << read.error;
  const Phase& phase = read.mission->phases.front();
  ASSERT_EQ(phase.measured.size(), 2u);
  // The rate comes from the time column: a 1e-5 s step gives 100 kHz.
  EXPECT_NEAR(phase.measured[0].rate_hz, RATE, 1e-6 * RATE);
  const std::vector<double> fn = {5, 60, 150, 700, 3000};
  // The phase's SRS must envelope both events, and its fatigue must be the sum of both events'
  // damage.
  expect_spectra(shock_phase_spectra(phase, 10, {4, 6.4}, fn), {drop, bump}, 1, fn, "events");
}

TEST(MeasuredShocks, AChannelIsChosenByNameOrNumber) {
  const test_support::TempDir dir;
  // This record is whitespace-separated with 200 rows at 1 ms steps. Channel a has a single spike
  // of 3 at row 50, and channel b has a spike of 7 at row 60.
  std::string text = "time a b\n";
  for (int k = 0; k < 200; ++k) text += cli::formatted("%g %g %g\n", k / 1000.0, k == 50 ? 3.0 : 0.0, k == 60 ? 7.0 : 0.0);
  test_support::write_file(dir / "two.txt", text);
  struct Case {
    std::string channel;
    double peak;
  };
  // The name "b" selects the 7 spike. The number 1 selects the 3 spike, so channel numbers count
  // from 1 after the time column.
  for (const Case& c : {Case{"channel = \"b\"", 7.0}, Case{"channel = 1", 3.0}}) {
    const MissionRead read = mission_with(dir, "{ record = \"two.txt\", " + c.channel + " }");
    ASSERT_TRUE(read.mission) << read.error;
    const auto& samples = read.mission->phases.front().measured.front().samples_g;
    EXPECT_EQ(*std::max_element(samples.begin(), samples.end()), c.peak) << c.channel;
  }
  // With two channels and no `channel` key, the read must fail. The message names the file and the
  // key to set.
  const MissionRead neither = mission_with(dir, "{ record = \"two.txt\" }");
  EXPECT_NE(neither.error.find("two.txt: the record has 2 channels"), std::string::npos) << neither.error;
  EXPECT_NE(neither.error.find("name one (shock.channel)"), std::string::npos) << neither.error;
}

TEST(MeasuredShocks, DampedSinesAreReadAndSampled) {
  const test_support::TempDir dir;
  // The second component has a negative amplitude and starts 1 ms late. Both are kept as given.
  const MissionRead read = mission_with(
      dir, "{ shape = \"damped-sines\", components = [{ frequency = 800, amplitude = 40, damping = 0.05 },"
           " { frequency = 2500, amplitude = -25, damping = 0.03, delay = 0.001 }] }",
      "count = 2\n");
  ASSERT_TRUE(read.mission) << read.error;
  const Phase& phase = read.mission->phases.front();
  ASSERT_EQ(phase.damped_sines.size(), 2u);
  EXPECT_EQ(phase.damped_sines[1].delay_s, 0.001);
  // The description lists each component's frequency and amplitude, plus the shock count. It does
  // not list damping or delay.
  EXPECT_EQ(source_text(phase), "damped sines 800 Hz 40 G, 2500 Hz -25 G, 2 shocks");
  // Sampled to reach the highest natural frequency, 100 samples a period of the fastest.
  EXPECT_GE(phase.measured.front().rate_hz, 250e3);
}

TEST(MeasuredShocks, BadKeysAndFilesAreNamed) {
  const test_support::TempDir dir;
  // A valid drop.csv exists, so each failing case fails only for the defect it adds.
  test_support::write_file(dir / "drop.csv", pulse_record({PulseShape::half_sine, 30, 0.011, 0}, 0.0));
  struct Case {
    std::string shock, expected;
  };
  for (const Case& c : {
           // A missing record, and an events file that is a sample record rather than an index,
           // are checked only down to the shock key's prefix.
           Case{"{ record = \"missing.csv\" }", "phase[1].shock: "},
           Case{"{ record = \"drop.csv\", events = \"drop.csv\" }", "phase[1].shock: give record"},
           Case{"{ record = \"drop.csv\", peak = 3 }", "phase[1].shock.peak: not a key"},
           Case{"{ record = 5 }", "phase[1].shock.record: must be a path"},
           Case{"{ record = \"drop.csv\", rate = -1 }", "phase[1].shock.rate: must be a finite"},
           Case{"{ events = \"drop.csv\" }", "phase[1].shock: "},
           Case{"{ shape = \"damped-sines\" }", "phase[1].shock.components: must be a list"},
           Case{"{ shape = \"damped-sines\", components = [{ amplitude = 3, damping = 0.1 }] }",
                "phase[1].shock.components.frequency: each component needs"},
           Case{"{ shape = \"damped-sines\", components = [{ frequency = 100, amplitude = 3, damping = 1 }] }",
                "phase[1].shock.components: each component's damping ratio"},
           Case{"{ shape = \"damped-sines\", components = [{ frequency = 100, amplitude = 3, damping = 0.1, q = 1 }] }",
                "phase[1].shock.components.q: not a key"},
       }) {
    const MissionRead read = mission_with(dir, c.shock);
    EXPECT_FALSE(read.mission) << c.shock;
    // Each message must name the key path at fault, for example phase[1].shock.rate for a rate of
    // -1.
    EXPECT_NE(read.error.find(c.expected), std::string::npos) << c.shock << "\n" << read.error;
  }
}

}  // namespace
}  // namespace kolmaren::mission
