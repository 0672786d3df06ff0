// The tonal phases' spectra against kolmaren-record on records synthesised
// here: a dwell, a log sweep of two amplitude segments (constant
// displacement, then constant acceleration) and sine-on-random. Where one
// tone dominates the response, within 0.3 dB at Q 10; where the random part
// does, within three standard deviations of a rainflow estimate from the
// record's length.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "mission/mission_file.h"
#include "mission/mission_spectra.h"
#include "results/record_spectra.h"
#include "tests/support/record_run.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::mission {
namespace {

using std::numbers::pi;
namespace fs = std::filesystem;

constexpr double RATE_HZ = 4096.0;
constexpr int SAMPLES_LOG2 = 17;  // 32 s
constexpr double RECORD_S = 32.0;
constexpr double ONE_TONE_DB = 0.3;

// The record's spectra made by kolmaren-record from one channel (a record
// of one channel names its folder after the file, record.txt).
results::RecordSpectra recorded(const test_support::RecordChannel& channel) {
  test_support::TempDir dir;
  test_support::RecordRun run;
  run.channels = {channel};
  run.rate_hz = RATE_HZ;
  run.samples_log2 = SAMPLES_LOG2;
  const std::string failure = test_support::make_record_run(KOLMAREN_RECORD_EXE, dir.path(), "out", run);
  EXPECT_EQ(failure, "");
  const results::LoadedRecordSpectra read =
      results::read_record_spectra(dir.path() / "out" / "record" / results::RECORD_SPECTRA_FILE);
  EXPECT_TRUE(read.spectra) << read.error;
  return read.spectra.value_or(results::RecordSpectra{});
}

results::ResponseSpectra computed(const std::string& phase_lines, const results::RecordSpectra& record,
                                  const std::vector<spectrum::LogLogPsd>& psds = {}) {
  const MissionRead read = parse_mission("q = 10\n[[phase]]\nname = \"p\"\n" + phase_lines + "\n", "m.toml");
  EXPECT_TRUE(read.mission) << read.error;
  std::vector<double> fn;
  for (const auto& row : record.rows) fn.push_back(row.fn_hz);
  std::vector<std::string> origins(psds.size(), "p.psd");
  return phase_spectra({read.mission->phases.front(), psds, origins}, 10, record.exponents, fn);
}

double amplitude_factor_of(double db) { return std::pow(10.0, db / 20); }
double amplitude_db(double computed, double measured) { return 20 * std::log10(computed / measured); }
double fatigue_db(double computed, double measured, double b) { return 20 / b * std::log10(computed / measured); }

// A raised-cosine start over this long, so that the response builds without
// the start's transient (it costs the fatigue value 0.3 % of a 32 s record).
constexpr double RAMP_S = 0.25;
double ramp(double t) { return t >= RAMP_S ? 1.0 : 0.5 - 0.5 * std::cos(pi * t / RAMP_S); }

TEST(TonalRecords, ADwellIsWhatARecordOfItsToneMeasures) {
  test_support::RecordChannel channel{"dwell", {}, 1, [](double t) { return ramp(t) * 1.5 * std::sin(2 * pi * 85 * t); }};
  const results::RecordSpectra record = recorded(channel);
  const results::ResponseSpectra s = computed("sine = [[85, 1.5]]\nduration = 32", record);
  int rows = 0;
  for (std::size_t i = 0; i < record.rows.size(); ++i) {
    const auto& row = record.rows[i];
    if (row.fn_hz < 40 || row.fn_hz > 200) continue;
    ++rows;
    SCOPED_TRACE(testing::Message() << "fn " << row.fn_hz);
    EXPECT_NEAR(amplitude_db(s.response_grms[i], row.response_grms), 0, ONE_TONE_DB);
    EXPECT_NEAR(amplitude_db(*s.extreme_response_grms[i], row.peak_g), 0, ONE_TONE_DB);
    for (std::size_t j = 0; j < record.exponents.size(); ++j) {
      EXPECT_NEAR(fatigue_db(s.fatigue[j].values[i], row.fatigue[j], record.exponents[j]), 0, ONE_TONE_DB);
    }
  }
  EXPECT_GT(rows, 30);
}

TEST(TonalRecords, ALogSweepOfTwoSegmentsIsWhatARecordOfItMeasures) {
  // 20 to 160 Hz at 5.625 octaves/min: the record's 32 s; 0.2 G at 20 Hz
  // rising as f^2 (constant displacement) to 0.8 G at 40 Hz, then 0.8 G.
  const double rate = 5.625, f0 = 20.0, seconds = RECORD_S;
  const spectrum::LogLogAmplitude amplitude({{20, 0.2}, {40, 0.8}, {160, 0.8}});
  test_support::RecordChannel channel{"sweep", {}, 1, [&](double t) {
                                        const double k = rate * std::numbers::ln2 / 60;  // ln f grows k per second
                                        const double f = f0 * std::exp(k * t);
                                        const double phase = 2 * pi * f0 * (std::exp(k * t) - 1) / k;
                                        return amplitude.at(f) * std::sin(phase);
                                      }};
  const results::RecordSpectra record = recorded(channel);
  const results::ResponseSpectra s = computed(
      "sweep = { from = 20, to = 160, octaves_per_minute = 5.625 }\namplitude = [[20, 0.2], [40, 0.8], [160, 0.8]]", record);
  EXPECT_NEAR(s.duration_s, seconds, 1e-9);
  int rows = 0;
  // Rows whose resonance the sweep passes whole, the half-power band well inside it.
  for (std::size_t i = 0; i < record.rows.size(); ++i) {
    const auto& row = record.rows[i];
    if (row.fn_hz < 25 || row.fn_hz > 130) continue;
    ++rows;
    SCOPED_TRACE(testing::Message() << "fn " << row.fn_hz);
    EXPECT_NEAR(amplitude_db(*s.extreme_response_grms[i], row.peak_g), 0, ONE_TONE_DB);
    for (std::size_t j = 0; j < record.exponents.size(); ++j) {
      EXPECT_NEAR(fatigue_db(s.fatigue[j].values[i], row.fatigue[j], record.exponents[j]), 0, ONE_TONE_DB);
    }
  }
  EXPECT_GT(rows, 30);
}

TEST(TonalRecords, SineOnRandomIsWhatARecordOfItMeasures) {
  const std::vector<std::pair<double, double>> flat = {{20, 0.002}, {1000, 0.002}};
  test_support::RecordChannel channel{"sor", flat, 5, [](double t) { return ramp(t) * 0.8 * std::sin(2 * pi * 85 * t); }};
  const results::RecordSpectra record = recorded(channel);
  const spectrum::LogLogPsd psd({{20, 0.002}, {1000, 0.002}});
  const results::ResponseSpectra s = computed("psd = \"p.psd\"\nsine = [[85, 0.8]]\nduration = 32", record, {psd});
  const results::ResponseSpectra random = computed("psd = \"p.psd\"\nduration = 32", record, {psd});
  int near_tone = 0, elsewhere = 0;
  for (std::size_t i = 0; i < record.rows.size(); ++i) {
    const auto& row = record.rows[i];
    if (row.fn_hz < 30 || row.fn_hz > 350) continue;
    SCOPED_TRACE(testing::Message() << "fn " << row.fn_hz);
    // The tone dominates within its half-power band (its response there
    // 3.5 to 5 times the random part's RMS).
    const bool tone_dominates = std::abs(row.fn_hz / 85 - 1) < 0.05;
    (tone_dominates ? near_tone : elsewhere) += 1;
    for (std::size_t j = 0; j < record.exponents.size(); ++j) {
      const double b = record.exponents[j];
      // Rainflow over fn T / Q independent stretches of a narrow-band
      // Gaussian response: the coefficient of variation of the mean of A^b
      // is sqrt((E[A^2b] / E[A^b]^2 - 1) Q / (fn T)); three of them.
      const double spread = std::tgamma(1 + b) / std::pow(std::tgamma(1 + b / 2), 2) - 1;
      const double cv = std::sqrt(spread * 10 / (row.fn_hz * RECORD_S));
      const double tolerance = tone_dominates ? ONE_TONE_DB : 20 / b * std::log10(1 + 3 * cv);
      EXPECT_NEAR(fatigue_db(s.fatigue[j].values[i], row.fatigue[j], b), 0, tolerance) << "b=" << b;
    }
    EXPECT_NEAR(amplitude_db(s.response_grms[i], row.response_grms), 0, tone_dominates ? ONE_TONE_DB : 0.5);
    // The largest of N = fn T Rayleigh peaks of RMS sigma lies about their
    // most probable value with a Gumbel spread of sigma / sqrt(2 ln N):
    // within 3 of them below it and 7 above (the tail on that side is
    // exp(-k)), the tone's part being steady.
    const double sigma = random.response_grms[i];
    const double scale = sigma / std::sqrt(2 * std::log(row.fn_hz * RECORD_S));
    const double peak = *s.extreme_response_grms[i];
    EXPECT_GT(row.peak_g, peak - 3 * scale - peak * (amplitude_factor_of(ONE_TONE_DB) - 1));
    EXPECT_LT(row.peak_g, peak + 7 * scale);
  }
  EXPECT_GE(near_tone, 2);
  EXPECT_GT(elsewhere, 50);
}

}  // namespace
}  // namespace kolmaren::mission
