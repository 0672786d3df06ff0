// Tonal phases in a mission: the keys read into the phase's kind, tones and
// sweep; bad ones named by file, line and key; and the phase's spectra held
// against closed forms worked here (a dwell's steady amplitude, a sweep's
// duration, sine-on-random's two limits).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "mission/mission_file.h"
#include "mission/mission_spectra.h"
#include "spectrum/exact_response.h"

namespace kolmaren::mission {
namespace {

using std::numbers::pi;

// Four phases, one of each tonal kind: fixed tones with a duration; a log sweep whose duration is
// left to follow from its rate; tones over a PSD given by a relative path, which is resolved
// against the mission file's folder (hence "life/cruise.psd"); and a linear sweep given in Hz per
// second.
const char* const TONAL = R"(q = 10
exponents = [4, 6.4]

[[phase]]
name = "propeller"
sine = [[85, 1.5], [170, 0.8]]
duration = 3600

[[phase]]
name = "run-up"
sweep = { from = 10, to = 500, octaves_per_minute = 1, direction = "up-down", sweeps = 2 }
amplitude = [[10, 0.5], [500, 0.5]]
occurrences = 3

[[phase]]
name = "cruise with blade pass"
psd = "cruise.psd"
sine = [[85, 0.8]]
duration = 7200

[[phase]]
name = "linear"
sweep = { from = 20, to = 200, hz_per_second = 2 }
amplitude = [[20, 0.1], [50, 1], [200, 1]]
)";

TEST(TonalPhases, EachKindIsReadWithItsTonesAndSweep) {
  const MissionRead read = parse_mission(TONAL, "life/m.toml");
  ASSERT_TRUE(read.mission) << read.error;
  const std::vector<Phase>& p = read.mission->phases;
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0].kind, Phase::Kind::sine);
  EXPECT_EQ(p[0].source, Phase::Source::none);
  ASSERT_EQ(p[0].tones.size(), 2u);
  EXPECT_EQ(p[0].tones[1].freq_hz, 170.0);
  EXPECT_EQ(p[0].tones[1].amplitude_g, 0.8);
  EXPECT_EQ(p[0].duration_s, 3600.0);

  EXPECT_EQ(p[1].kind, Phase::Kind::sweep);
  ASSERT_TRUE(p[1].sweep);
  EXPECT_EQ(p[1].sweep->passes, 4);  // two up-down sweeps
  // 60 s per octave over log2(50) octaves, four passes.
  EXPECT_NEAR(p[1].duration_s, 4 * 60 * std::log2(50.0), 1e-9);
  // Exposure is the duration times the occurrences: 3 × 4 × 60 × log2(50) ≈ 4063 s, against a
  // phase duration of about 1354 s.
  EXPECT_NEAR(p[1].exposure_s(), 12 * 60 * std::log2(50.0), 1e-9);
  EXPECT_EQ(p[1].sweep_direction, "up-down");

  EXPECT_EQ(p[2].kind, Phase::Kind::sine_on_random);
  EXPECT_EQ(p[2].source, Phase::Source::psd);
  EXPECT_EQ(p[2].paths.front(), std::filesystem::path("life/cruise.psd"));

  EXPECT_EQ(p[3].sweep->law, spectrum::SweepLaw::linear);
  EXPECT_NEAR(p[3].duration_s, 90.0, 1e-12);  // 180 Hz at 2 Hz/s
  // Neither direction nor sweeps was given for this phase, so the text shows what the reader
  // filled in: up and one pass.
  EXPECT_EQ(tonal_text(p[3]), "linear sweep 20-200 Hz, 2 Hz/s, up, 1 pass");
  EXPECT_EQ(tonal_text(p[0]), "tones 85 Hz 1.5 G, 170 Hz 0.8 G");
}

std::string phase_with(const std::string& lines) { return "q = 10\n[[phase]]\nname = \"t\"\n" + lines + "\n"; }

TEST(TonalPhases, EachBadTonalPhaseIsNamedByFileLineAndKey) {
  const struct {
    std::string text;
    std::string starts;
    std::string says;
  } cases[] = {
      {phase_with("sine = [[85, 0]]\nduration = 1"), "m.toml line 4: phase[1].sine: ", "amplitude must be a finite"},
      {phase_with("sine = [[85]]\nduration = 1"), "m.toml line 4: phase[1].sine: ", "[frequency in Hz, amplitude"},
      {phase_with("sine = []\nduration = 1"), "m.toml line 4: phase[1].sine: ", "list"},
      {phase_with("sine = [[85, 1], [85, 2]]\nduration = 1"), "m.toml line 4: phase[1].sine: ", "given twice"},
      {phase_with("sine = [[85, 1]]"), "m.toml line 2: phase[1].duration: ", "missing"},
      {phase_with("sine = [{ from = 80, to = 90 }]\nduration = 1"), "m.toml line 4: phase[1].sine.amplitude: ",
       "needs from, to"},
      {phase_with("sine = [{ from = 90, to = 80, amplitude = 1 }]\nduration = 1"), "m.toml line 4: phase[1].sine.to: ",
       "lower end"},
      {phase_with("sine = [[85, 1], { from = 80, to = 90, amplitude = -1 }]\nduration = 1"),
       "m.toml line 4: phase[1].sine.amplitude: ", "above zero"},
      {phase_with("sine = [{ from = 80, to = 90, amplitude = 1, width = 2 }]\nduration = 1"),
       "m.toml line 4: phase[1].sine.width: ", "not a key"},
      {phase_with("sine = [85]\nduration = 1"), "m.toml line 4: phase[1].sine: ", "[frequency in Hz, amplitude"},
      {phase_with("sine = [[85, 1]]\namplitude = [[1, 1], [2, 1]]\nduration = 1"), "m.toml line 5: phase[1].amplitude: ",
       "sweep"},
      {phase_with("amplitude = [[1, 1], [2, 1]]\npsd = \"a.psd\"\nduration = 1"), "m.toml line 4: phase[1].amplitude: ",
       "no"},
      {phase_with("sweep = { from = 10, to = 100, octaves_per_minute = 1 }"), "m.toml line 4: phase[1].amplitude: ",
       "missing"},
      {phase_with("sweep = { from = 10, to = 100, octaves_per_minute = 1 }\namplitude = [[10, 1], [100, 1]]\nduration = 5"),
       "m.toml line 6: phase[1].duration: ", "follows from"},
      {phase_with("sweep = { from = 10, to = 100 }\namplitude = [[10, 1], [100, 1]]"),
       "m.toml line 4: phase[1].sweep.octaves_per_minute: ", "one of them"},
      {phase_with("sweep = { from = 10, to = 100, octaves_per_minute = 1, hz_per_second = 1 }\namplitude = [[10, 1], [100, 1]]"),
       "m.toml line 4: phase[1].sweep.octaves_per_minute: ", "one of them"},
      {phase_with("sweep = { from = 100, to = 10, octaves_per_minute = 1 }\namplitude = [[10, 1], [100, 1]]"),
       "m.toml line 4: phase[1].sweep.to: ", "lower end"},
      {phase_with("sweep = { from = 10, to = 200, octaves_per_minute = 1 }\namplitude = [[10, 1], [100, 1]]"),
       "m.toml line 4: phase[1].sweep: ", "beyond the amplitude"},
      {phase_with("sweep = { from = 10, to = 100, octaves_per_minute = 1, direction = \"sideways\" }\namplitude = [[10, 1], [100, 1]]"),
       "m.toml line 4: phase[1].sweep.direction: ", "up-down"},
      {phase_with("sweep = { from = 10, to = 100, octaves_per_minute = 1, sweeps = 0 }\namplitude = [[10, 1], [100, 1]]"),
       "m.toml line 4: phase[1].sweep.sweeps: ", "whole number"},
      {phase_with("sweep = { from = 10, to = 100, octaves_per_minute = -1 }\namplitude = [[10, 1], [100, 1]]"),
       "m.toml line 4: phase[1].sweep.octaves_per_minute: ", "above zero"},
      {phase_with("sweep = { from = 10, to = 100, octave_per_minute = 1 }\namplitude = [[10, 1], [100, 1]]"),
       "m.toml line 4: phase[1].sweep.octave_per_minute: ", "not a key"},
      {phase_with("sweep = { from = 10, to = 100, octaves_per_minute = 1 }\namplitude = [[100, 1], [10, 1]]"),
       "m.toml line 5: phase[1].amplitude: ", "rise"},
      {phase_with("sweep = { from = 10, to = 100, octaves_per_minute = 1 }\namplitude = [[10, 1], [100, 1]]\npsd = \"a.psd\""),
       "m.toml line 2: phase[1].sweep: ", "own phase"},
      {phase_with("sweep = { from = 10, to = 100, octaves_per_minute = 1 }\namplitude = [[10, 1], [100, 1]]\nsine = [[5, 1]]"),
       "m.toml line 4: phase[1].sweep: ", "not both"},
  };
  // Every case must be refused. Its error must begin with the file, line and key prefix (rfind at
  // 0 is a prefix test) and name the problem somewhere after it.
  for (const auto& c : cases) {
    const MissionRead read = parse_mission(c.text, "m.toml");
    EXPECT_FALSE(read.mission) << c.text;
    EXPECT_EQ(read.error.rfind(c.starts, 0), 0u) << c.text << "\n-> " << read.error;
    EXPECT_NE(read.error.find(c.says), std::string::npos) << c.text << "\n-> " << read.error;
  }
}

// Parses a one-phase mission expected to be valid and returns its first phase.
Phase phase_of(const std::string& text) {
  const MissionRead read = parse_mission(text, "m.toml");
  EXPECT_TRUE(read.mission) << read.error;
  return read.mission->phases.front();
}

// Transmissibility of a single-degree oscillator: |1 + 2iζρ| / |1 − ρ² + 2iζρ| with ρ = f/fn. Q 10
// means ζ = 0.05, so at ρ = 1 it is √1.01 / 0.1 ≈ 10.05.
double gain(double f, double fn, double zeta) {
  const std::complex<double> i(0.0, 1.0);
  const double rho = f / fn;
  return std::abs((1.0 + 2.0 * i * zeta * rho) / (1.0 - rho * rho + 2.0 * i * zeta * rho));
}

// Two occurrences of a one-hour dwell give 7200 s of exposure. The fn list holds the tone itself,
// 85 Hz, a row just beside it, and rows well away on both sides.
TEST(TonalPhases, ADwellsSpectraAreItsSteadyResponseForItsExposure) {
  const Phase dwell = phase_of(phase_with("sine = [[85, 1.5]]\nduration = 3600\noccurrences = 2"));
  const std::vector<double> fn = {40.0, 85.0, 84.0, 300.0};
  const results::ResponseSpectra s = phase_spectra({dwell, {}, {}}, 10, {4.0, 6.4}, fn);
  EXPECT_EQ(s.duration_s, 7200.0);
  for (std::size_t i = 0; i < fn.size(); ++i) {
    // Steady amplitude of the response. At fn = 85 it is 1.5 × 10.05 ≈ 15.07 G.
    const double a = 1.5 * gain(85, fn[i], 0.05);
    EXPECT_NEAR(s.extreme_response_grms[i].value(), a, 1e-12 * a);
    // A sine's RMS is its amplitude over √2.
    EXPECT_NEAR(s.response_grms[i], a / std::sqrt(2.0), 1e-12 * a);
    // 85 x 7200 cycles of a^b, sqrt(pi/2) per cycle at b = 4 (C_4 = 8 = 2^2 Gamma(3)).
    EXPECT_NEAR(s.fatigue[0].values[i], 85 * 7200 * std::sqrt(pi / 2) * std::pow(a, 4), 1e-10 * s.fatigue[0].values[i]);
    // At b = 6.4 the per-cycle factor is the b = 4 one, √(π/2), times 65.93 / (2^3.2 Γ(4.2)); the
    // divisor is 2^(b/2) Γ(1 + b/2) at this b.
    EXPECT_NEAR(s.fatigue[1].values[i],
                85 * 7200 * std::sqrt(pi / 2) * 65.93 / (std::pow(2, 3.2) * std::tgamma(4.2)) * std::pow(a, 6.4),
                1e-10 * s.fatigue[1].values[i]);
  }
}

// Compares the same PSD phase run with and without an 85 Hz tone, and holds the difference to
// closed forms.
TEST(TonalPhases, SineOnRandomAddsTheTonesToThePsdsSpectra) {
  const spectrum::LogLogPsd psd({{20, 0.01}, {2000, 0.01}});
  Phase random = phase_of(phase_with("psd = \"p.psd\"\nduration = 100"));
  Phase with_tone = phase_of(phase_with("psd = \"p.psd\"\nsine = [[85, 0.8]]\nduration = 100"));
  const std::vector<double> fn = {30.0, 85.0, 500.0};
  // Each environment is the phase, its PSDs, and the origin text of each PSD, taken in the same
  // order.
  const results::ResponseSpectra r = phase_spectra({random, {psd}, {"p.psd"}}, 10, {4.0}, fn);
  const results::ResponseSpectra t = phase_spectra({with_tone, {psd}, {"p.psd"}}, 10, {4.0}, fn);
  for (std::size_t i = 0; i < fn.size(); ++i) {
    const double a = 0.8 * gain(85, fn[i], 0.05);
    const double sigma = r.response_grms[i];
    // The tone and the random part are uncorrelated, so their mean squares add: σ² + a²/2.
    EXPECT_NEAR(t.response_grms[i], std::sqrt(sigma * sigma + a * a / 2), 1e-12);
    // Peaks add linearly, because the steady tone can coincide with the random part's largest
    // peak.
    EXPECT_NEAR(t.extreme_response_grms[i].value(), a + r.extreme_response_grms[i].value(), 1e-12);
    // Rice at b = 4: E[A^4] = a^4 + 8 sigma^2 a^2 + 8 sigma^4, at the sum's
    // mean crossing rate.
    const double rate = std::sqrt((sigma * sigma * fn[i] * fn[i] + a * a / 2 * 85 * 85) / (sigma * sigma + a * a / 2));
    // At fn = 85 both terms carry 85², so the rate is exactly 85 Hz. Away from the tone it is
    // pulled between fn and 85 by the weights σ² and a²/2.
    const double expected = rate * 100 * std::sqrt(pi / 2) *
                            (std::pow(a, 4) + 8 * sigma * sigma * a * a + 8 * std::pow(sigma, 4));
    EXPECT_NEAR(t.fatigue[0].values[i] / expected, 1.0, 1e-9) << fn[i];
    // A tone on top of the random part must always add damage.
    EXPECT_GT(t.fatigue[0].values[i], r.fatigue[0].values[i]);
  }
}

}  // namespace
}  // namespace kolmaren::mission

namespace kolmaren::mission {
namespace {

TEST(TonalPhases, ASweepTooFastToBuildTheResponseIsNamed) {
  // 1 octave/min passes 60 / ln 2 = 86.56 cycles per Hz; at Q 50 the
  // half-power band fn / 50 holds 50 cycles from fn = 50 x 50 / 86.56 = 28.88 Hz.
  const std::string text = "q = 50\n[[phase]]\nname = \"run-up\"\n"
                           "sweep = { from = 10, to = 500, octaves_per_minute = 1 }\namplitude = [[10, 1], [500, 1]]\n";
  const MissionRead read = parse_mission(text, "m.toml");
  ASSERT_TRUE(read.mission) << read.error;
  // A sweep phase has no PSDs, so both lists are empty.
  const std::vector<PhaseEnvironment> phases = {{read.mission->phases.front(), {}, {}}};
  // The sweep starts at 10 Hz, so 9 Hz is never passed and is not counted. 10, 20 and 28.8 lie
  // below the 28.88 Hz threshold, making three rows. 28.9 and 100 lie above it.
  const std::vector<double> fn = {9.0, 10.0, 20.0, 28.8, 28.9, 100.0};
  const std::vector<std::string> notes = fast_sweep_notes(phases, 50, fn, "m.toml");
  ASSERT_EQ(notes.size(), 1u);
  // The note points to the phase's [[phase]] header line and names the phase.
  EXPECT_NE(notes[0].find("m.toml line 2: phase \"run-up\""), std::string::npos) << notes[0];
  EXPECT_NE(notes[0].find("3 natural frequencies (10.00 to 28.80 Hz)"), std::string::npos) << notes[0];
  // Passing Q 10 instead moves the threshold to 10 × 10 / 86.56 ≈ 1.16 Hz, below every row, so no
  // note is made.
  EXPECT_TRUE(fast_sweep_notes(phases, 10, fn, "m.toml").empty());
}

}  // namespace
}  // namespace kolmaren::mission

namespace kolmaren::mission {
namespace {

// A band tone may stand in the same sine list as a fixed tone. Shrinking such a band to near zero
// width must give the fixed tone's spectra.
TEST(TonalPhases, ATonesBandIsReadBesideFixedTonesAndANarrowingBandTendsToTheFixedTone) {
  const MissionRead read =
      parse_mission(phase_with("psd = \"p.psd\"\nsine = [[170, 0.3], { from = 80, to = 90, amplitude = 0.8 }]\nduration = 100"),
                    "m.toml");
  ASSERT_TRUE(read.mission) << read.error;
  const Phase& phase = read.mission->phases.front();
  EXPECT_EQ(phase.kind, Phase::Kind::sine_on_random);
  ASSERT_EQ(phase.band_tones.size(), 1u);
  EXPECT_EQ(phase.band_tones[0].from_hz, 80.0);
  EXPECT_EQ(phase.band_tones[0].to_hz, 90.0);
  EXPECT_EQ(phase.band_tones[0].amplitude_g, 0.8);
  EXPECT_EQ(tonal_text(phase), "tones 170 Hz 0.3 G, 80-90 Hz 0.8 G");
  // 0.3^2 / 2 + 0.8^2 / 2 = 0.365 G^2.
  EXPECT_NEAR(tones_input_grms(phase), std::sqrt(0.365), 1e-15);

  // A band a millionth of a hertz wide is the tone at its frequency, within
  // what a millionth of a hertz moves the response (|dH/df| / H < 1 per Hz).
  const spectrum::LogLogPsd psd({{20, 0.01}, {2000, 0.01}});
  // Rows on both sides of 85 Hz and at the tone itself.
  const std::vector<double> fn = {30.0, 85.0, 500.0};
  // The check runs twice: once on tones alone, and once with the same tones over a PSD, which
  // makes a sine-on-random phase.
  for (const char* kind : {"", "psd = \"p.psd\"\n"}) {
    const Phase fixed = phase_of(phase_with(std::string(kind) + "sine = [[85, 0.8]]\nduration = 100"));
    const Phase narrow =
        phase_of(phase_with(std::string(kind) + "sine = [{ from = 85, to = 85.000001, amplitude = 0.8 }]\nduration = 100"));
    // The PSD and its origin are passed only when the phase reads one.
    const std::vector<spectrum::LogLogPsd> psds = fixed.random() ? std::vector{psd} : std::vector<spectrum::LogLogPsd>{};
    const std::vector<std::string> origins = fixed.random() ? std::vector<std::string>{"p.psd"} : std::vector<std::string>{};
    const results::ResponseSpectra f = phase_spectra({fixed, psds, origins}, 10, {4.0, 6.4}, fn);
    const results::ResponseSpectra n = phase_spectra({narrow, psds, origins}, 10, {4.0, 6.4}, fn);
    for (std::size_t i = 0; i < fn.size(); ++i) {
      EXPECT_NEAR(n.response_grms[i] / f.response_grms[i], 1.0, 1e-5) << kind << fn[i];
      EXPECT_NEAR(*n.extreme_response_grms[i] / *f.extreme_response_grms[i], 1.0, 1e-5) << kind << fn[i];
      // Fatigue grows like amplitude^b, so a relative change of ε in the response shows as about
      // bε in fatigue. This is why fatigue gets ten times the tolerance of the amplitudes.
      for (std::size_t j = 0; j < 2; ++j) {
        EXPECT_NEAR(n.fatigue[j].values[i] / f.fatigue[j].values[i], 1.0, 1e-4) << kind << fn[i];
      }
    }
  }
}

}  // namespace
}  // namespace kolmaren::mission
