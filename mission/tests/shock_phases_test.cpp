// Shock phases in a mission: the keys read into the phase's pulse and count,
// bad ones named by file, line and key; the phase's spectra are its pulse's
// SRS and one shock's fatigue times its count and occurrences; the mission's
// total adds the shocks' fatigue and keeps their SRS apart, enveloped.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mission/mission_file.h"
#include "mission/mission_spectra.h"
#include "mission/phase_text.h"
#include "spectrum/shock_response.h"

namespace kolmaren::mission {
namespace {

// The dwell is a vibration phase with a sine tone. The handling phase is a half-sine with count 6
// and occurrences 4. The separation phase is a trapezoid with neither count nor occurrences set.
// The shock phases give no duration.
const char* const SHOCKS = R"(q = 10
exponents = [4, 6.4]

[[phase]]
name = "dwell"
sine = [[85, 1.5]]
duration = 60

[[phase]]
name = "handling"
shock = { shape = "half-sine", peak = 30, duration = 0.011 }
count = 6
occurrences = 4

[[phase]]
name = "separation"
shock = { shape = "trapezoid", peak = 50, duration = 0.006, rise = 0.001 }
)";

TEST(ShockPhases, PulseAndCountAreRead) {
  const MissionRead read = parse_mission(SHOCKS, "life/m.toml");
  ASSERT_TRUE(read.mission) << read.error;
  const std::vector<Phase>& p = read.mission->phases;
  ASSERT_EQ(p.size(), 3u);
  // A shock phase is neither tonal nor random.
  EXPECT_TRUE(p[1].shock());
  EXPECT_FALSE(p[1].tonal() || p[1].random());
  EXPECT_EQ(p[1].pulse->shape, spectrum::PulseShape::half_sine);
  EXPECT_EQ(p[1].count, 6);
  EXPECT_EQ(p[1].occurrences, 4);
  EXPECT_EQ(p[2].pulse->rise_s, 0.001);
  // Count defaults to 1 when not given.
  EXPECT_EQ(p[2].count, 1);
  // The description gives the peak in G and the duration in ms, and it uses the plural "shocks"
  // for a count of 6 against "shock" for 1.
  EXPECT_EQ(source_text(p[1]), "half-sine 30 G 11 ms, 6 shocks");
  EXPECT_EQ(source_text(p[2]), "trapezoid 50 G 6 ms (rise 1 ms), 1 shock");
}

TEST(ShockPhases, BadKeysAreNamed) {
  const std::string head = "q = 10\n[[phase]]\nname = \"s\"\n";
  struct Case {
    std::string body, expected;
  };
  for (const Case& c : {
           // A shape outside the known pulses is reported at the shock key's line, 4.
           Case{"shock = { shape = \"square\", peak = 3, duration = 0.01 }\n", "line 4: phase[1].shock.shape"},
           Case{"shock = { shape = \"half-sine\", duration = 0.01 }\n", "line 4: phase[1].shock.peak: the pulse's peak is missing"},
           Case{"shock = { shape = \"half-sine\", peak = 3, duration = -1 }\n", "phase[1].shock.duration: must be a finite"},
           Case{"shock = { shape = \"trapezoid\", peak = 3, duration = 0.01 }\n", "phase[1].shock.rise: a trapezoid needs"},
           Case{"shock = { shape = \"sawtooth\", peak = 3, duration = 0.01, rise = 0.001 }\n", "phase[1].shock.rise: only a trapezoid"},
           Case{"shock = { shape = \"trapezoid\", peak = 3, duration = 0.01, rise = 0.006 }\n", "phase[1].shock: a trapezoid's rise and fall"},
           Case{"shock = { shape = \"half-sine\", peak = 3, duration = 0.01, height = 1 }\n", "phase[1].shock.height: not a key"},
           Case{"shock = { shape = \"half-sine\", peak = 3, duration = 0.01 }\ncount = 0\n", "line 5: phase[1].count: must be a whole number"},
           Case{"shock = { shape = \"half-sine\", peak = 3, duration = 0.01 }\nduration = 5\n", "line 5: phase[1].duration: a shock phase's duration"},
           Case{"shock = { shape = \"half-sine\", peak = 3, duration = 0.01 }\npsd = \"a.psd\"\n", "phase[1].psd: a shock phase takes no other"},
           Case{"psd = \"a.psd\"\nduration = 5\ncount = 2\n", "line 6: phase[1].count: counts the shocks"},
       }) {
    // Each case must fail and name its key path, for example phase[1].count for a count of 0.
    const MissionRead read = parse_mission(head + c.body, "m.toml");
    EXPECT_FALSE(read.mission) << c.body;
    EXPECT_NE(read.error.find(c.expected), std::string::npos) << read.error;
  }
}

// Only the parsed phases are used here, with no PSDs or measurements. Shock spectra therefore come
// from each phase's pulse alone.
TEST(ShockPhases, SpectraAreThePulsesAndTheTotalKeepsThemApart) {
  const MissionRead read = parse_mission(SHOCKS, "life/m.toml");
  ASSERT_TRUE(read.mission) << read.error;
  const Mission& m = *read.mission;
  std::vector<PhaseEnvironment> phases;
  for (const Phase& phase : m.phases) phases.push_back({phase, {}, {}});
  const std::vector<double> fn = {20, 85, 300, 1000};
  const MissionSpectra spectra = mission_spectra(phases, m.q, m.exponents, fn, "m");
  ASSERT_TRUE(spectra.shocks);
  // Q = 10 gives a damping ratio of 0.05 for the reference rows.
  const double zeta = 1 / (2 * m.q);
  for (std::size_t i = 0; i < fn.size(); ++i) {
    const spectrum::ShockRow a = spectrum::shock_row(*m.phases[1].pulse, fn[i], zeta, m.exponents);
    const spectrum::ShockRow b = spectrum::shock_row(*m.phases[2].pulse, fn[i], zeta, m.exponents);
    // One shock of each, times 6 x 4 and 1 x 1.
    for (std::size_t j = 0; j < m.exponents.size(); ++j) {
      // The exact double comparison requires the phase's fatigue to be the one-shock row value
      // times count and occurrences, with nothing computed some other way.
      EXPECT_DOUBLE_EQ(spectra.phases[1].exposure.fatigue[j].values[i], 24 * a.fatigue[j]);
      // The total's fatigue adds the dwell's vibration damage to both shock phases' damage.
      EXPECT_DOUBLE_EQ(spectra.total.fatigue[j].values[i],
                       spectra.phases[0].exposure.fatigue[j].values[i] + 24 * a.fatigue[j] + b.fatigue[j]);
    }
    // A shock phase's own extreme response is its pulse's maximax SRS.
    EXPECT_EQ(*spectra.phases[1].exposure.extreme_response_grms[i], a.maximax_g());
    // The shocks' SRS are enveloped apart from the vibration, so at each frequency they take the
    // larger of the two pulses.
    EXPECT_EQ(spectra.shocks->maximax_g[i], std::max(a.maximax_g(), b.maximax_g()));
    EXPECT_EQ(spectra.shocks->positive_g[i], std::max(a.positive_g, b.positive_g));
    EXPECT_EQ(spectra.shocks->negative_g[i], std::max(a.negative_g, b.negative_g));
    // The vibration envelope is the dwell's alone.
    EXPECT_EQ(spectra.total.extreme_response_grms[i], spectra.phases[0].exposure.extreme_response_grms[i]);
    EXPECT_EQ(spectra.total.response_grms[i], spectra.phases[0].exposure.response_grms[i]);
    // The vibration envelope comes from phase 0 at every frequency, whatever the size of the
    // shocks.
    EXPECT_EQ(enveloping_phase(spectra, i), 0u);
  }
}

// The shock phase comes first here, so the vibration envelope must come from phase 1, not from the
// first phase.
TEST(ShockPhases, AMissionOfShocksFirstEnvelopesOnlyItsVibration) {
  const std::string text = std::string("q = 10\n[[phase]]\nname = \"drop\"\n") +
                           "shock = { shape = \"sawtooth\", peak = 40, duration = 0.008 }\n" +
                           "[[phase]]\nname = \"dwell\"\nsine = [[85, 1.5]]\nduration = 60\n";
  const MissionRead read = parse_mission(text, "m.toml");
  ASSERT_TRUE(read.mission) << read.error;
  std::vector<PhaseEnvironment> phases;
  for (const Phase& phase : read.mission->phases) phases.push_back({phase, {}, {}});
  // One exponent and two natural frequencies are enough for this check.
  const MissionSpectra spectra = mission_spectra(phases, 10, {4.0}, {85.0, 200.0}, "m");
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(spectra.total.extreme_response_grms[i], spectra.phases[1].exposure.extreme_response_grms[i]);
    EXPECT_EQ(spectra.total.response_grms[i], spectra.phases[1].exposure.response_grms[i]);
    EXPECT_EQ(enveloping_phase(spectra, i), 1u);
  }
}

// With no vibration phase, the total's extreme response falls back to the shocks' maximax SRS.
TEST(ShockPhases, AMissionOfShocksAloneEnvelopesThemAsWell) {
  const std::string text = std::string("q = 10\n[[phase]]\nname = \"drop\"\n") +
                           "shock = { shape = \"sawtooth\", peak = 40, duration = 0.008 }\n" +
                           "[[phase]]\nname = \"pyro\"\nshock = { shape = \"half-sine\", peak = 90, duration = 0.001 }\n";
  const MissionRead read = parse_mission(text, "m.toml");
  ASSERT_TRUE(read.mission) << read.error;
  std::vector<PhaseEnvironment> phases;
  for (const Phase& phase : read.mission->phases) phases.push_back({phase, {}, {}});
  const MissionSpectra spectra = mission_spectra(phases, 10, {4.0}, {10.0, 85.0, 2000.0}, "m");
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(*spectra.total.extreme_response_grms[i], spectra.shocks->maximax_g[i]);
  }
}

}  // namespace
}  // namespace kolmaren::mission
