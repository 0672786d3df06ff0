// PSD-plus-kurtosis phases against kolmaren-record's rainflow on records
// synthesised here: Gaussian noise of the phase's PSD whose variance is
// multiplied, second by second, by the amplitude-modulated model's factor V
// (gamma-distributed of mean 1, its quantiles taken evenly and shuffled, so
// that the record's kurtosis is the phase's within a few per cent). A second
// (one block) is nine times the longest settling time of the oscillators
// judged (Q / (pi fn) at 30 Hz): the model's assumption holds. The record
// is long (1024 blocks) because a fatigue value of b = 6.4 at kurtosis 6
// rests on its few loudest blocks. The model
// itself is checked first against closed forms of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "mission/mission_file.h"
#include "mission/mission_spectra.h"
#include "results/record_spectra.h"
#include "spectrum/kurtosis.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/record_run.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::mission {
namespace {

namespace fs = std::filesystem;

// For any variance factor of mean 1, E[V^2] = K / 3: the damage of b = 4 is
// K / 3 times the Gaussian one. At K = 6 the factor is exponential, and
// E[V^(b/2)] = Gamma(1 + b/2), E[exp(-y/V)] = 2 sqrt(y) K1(2 sqrt(y)).
TEST(KurtosisModel, MatchesItsClosedForms) {
  for (const double k : {3.0, 3.5, 4.5, 6.0, 10.0, 20.0}) {
    EXPECT_NEAR(spectrum::kurtosis_damage_factor(k, 4.0), k / 3.0, 1e-12 * k) << k;
  }
  for (const double b : {3.0, 6.4, 8.0}) {
    EXPECT_NEAR(spectrum::kurtosis_damage_factor(6.0, b), std::tgamma(1 + b / 2), 1e-12 * std::tgamma(1 + b / 2));
    EXPECT_EQ(spectrum::kurtosis_damage_factor(3.0, b), 1.0);
  }
  for (const double y : {1.0, 5.0, 12.0, 25.0}) {
    const double bessel = 2 * std::sqrt(y) * std::cyl_bessel_k(1.0, 2 * std::sqrt(y));
    EXPECT_NEAR(spectrum::kurtosis_exceedance(y, 6.0), bessel, 1e-9 * bessel) << y;
  }
  // The largest peak: fn T E[exp(-y/V)] = 1 at y = a^2 / (2 R^2); at K = 3
  // the Gaussian R sqrt(2 ln(fn T)), and just above it hardly more.
  const std::vector<double> fn = {20.0, 100.0, 1000.0};
  const std::vector<double> r = {1.0, 2.0, 0.5};
  const double seconds = 600.0;
  const auto at6 = spectrum::kurtosis_extreme_responses(fn, r, seconds, 6.0);
  const auto at3 = spectrum::kurtosis_extreme_responses(fn, r, seconds, 3.0);
  const auto near3 = spectrum::kurtosis_extreme_responses(fn, r, seconds, 3.001);
  for (std::size_t i = 0; i < fn.size(); ++i) {
    ASSERT_TRUE(at6[i] && at3[i] && near3[i]);
    const double y = *at6[i] * *at6[i] / (2 * r[i] * r[i]);
    const double count = fn[i] * seconds * 2 * std::sqrt(y) * std::cyl_bessel_k(1.0, 2 * std::sqrt(y));
    EXPECT_NEAR(count, 1.0, 1e-8);
    EXPECT_NEAR(*at3[i], r[i] * std::sqrt(2 * std::log(fn[i] * seconds)), 1e-12 * r[i]);
    EXPECT_GT(*near3[i], *at3[i]);
    EXPECT_LT(*near3[i], *at3[i] * 1.001);
  }
}

constexpr double RATE_HZ = 2048.0;
constexpr int SAMPLES_LOG2 = 21;  // 1024 s
constexpr std::size_t BLOCK_SAMPLES = 2048;  // 1 s of one variance
const std::vector<std::pair<double, double>> PSD = {{20, 0.01}, {500, 0.01}};
constexpr double WITHIN_DB = 0.5;

// The gamma distribution of shape k (whole) and mean 1 at v:
// 1 - exp(-k v) sum_{j<k} (k v)^j / j!.
double gamma_cdf(double v, int k) {
  double term = 1.0, sum = 0.0;
  for (int j = 0; j < k; ++j) {
    sum += term;
    term *= k * v / (j + 1);
  }
  return 1.0 - std::exp(-k * v) * sum;
}

// The variance factors of the blocks: the distribution's quantiles at
// (j + 1/2) / n, by bisection, scaled to a mean of 1 and shuffled.
std::vector<double> variance_factors(std::size_t n, int k) {
  std::vector<double> v;
  for (std::size_t j = 0; j < n; ++j) {
    const double u = (static_cast<double>(j) + 0.5) / static_cast<double>(n);
    double low = 0.0, high = 100.0;
    for (int step = 0; step < 200; ++step) ((gamma_cdf((low + high) / 2, k) < u) ? low : high) = (low + high) / 2;
    v.push_back((low + high) / 2);
  }
  double mean = 0.0;
  for (const double x : v) mean += x / static_cast<double>(n);
  for (double& x : v) x /= mean;
  std::mt19937_64 random(7);
  std::shuffle(v.begin(), v.end(), random);
  return v;
}

// kolmaren-record's measured spectra of the modulated record.
results::RecordSpectra modulated_record(int shape, const fs::path& dir) {
  const std::vector<double> g =
      test_support::shaped_noise({"x", PSD, 11}, RATE_HZ, SAMPLES_LOG2);
  const std::vector<double> v = variance_factors(g.size() / BLOCK_SAMPLES, shape);
  std::string text = "x\n";
  double second = 0, fourth = 0;
  for (std::size_t i = 0; i < g.size(); ++i) {
    const double x = g[i] * std::sqrt(v[i / BLOCK_SAMPLES]);
    second += x * x;
    fourth += x * x * x * x;
    char line[32];
    std::snprintf(line, sizeof line, "%.9g\n", x);
    text += line;
  }
  const double n = static_cast<double>(g.size());
  const double kurtosis = 3.0 * (1.0 + 1.0 / shape);
  EXPECT_NEAR(fourth / n / (second / n * second / n), kurtosis, 0.05 * kurtosis);
  test_support::write_file(dir / "record.txt", text);
  const test_support::ChildResult run = test_support::run_child(
      {.program = KOLMAREN_RECORD_EXE,
       .args = {"record.txt", "--rate", "2048", "--q", "10", "--exponents", "4,6.4", "--out-dir", "out"},
       .directory = dir,
       .limit = std::chrono::seconds(240)});
  EXPECT_EQ(run.status, 0) << run.err;
  const results::LoadedRecordSpectra read = results::read_record_spectra(dir / "out" / "record" / results::RECORD_SPECTRA_FILE);
  EXPECT_TRUE(read.spectra) << read.error;
  return read.spectra.value_or(results::RecordSpectra{});
}

// The phase "psd + kurtosis" of the record's length against the record's
// rainflow fatigue values, within 0.5 dB at every natural frequency of the
// PSD's band at Q 10, for kurtosis 4 and 6; the Gaussian phase misses the
// record of kurtosis 6 by more (the model matters), and the largest peak
// follows the model within 1 dB in the median over the band (a largest
// peak scatters by itself).
TEST(KurtosisRecords, PhaseOfPsdAndKurtosisIsWhatRainflowMeasures) {
  for (const int shape : {3, 1}) {
    const double kurtosis = 3.0 * (1.0 + 1.0 / shape);
    SCOPED_TRACE(testing::Message() << "kurtosis " << kurtosis);
    test_support::TempDir dir;
    const results::RecordSpectra record = modulated_record(shape, dir.path());
    ASSERT_FALSE(record.rows.empty());
    std::vector<double> fn;
    for (const auto& row : record.rows) fn.push_back(row.fn_hz);
    std::vector<spectrum::PsdBreakpoint> points;
    for (const auto& [f, level] : PSD) points.push_back({f, level});
    const std::string duration = "duration = " + std::to_string(record.duration_s) + "\n";
    const auto phase = [&](const std::string& extra) {
      const MissionRead read = parse_mission("q = 10\nexponents = [4, 6.4]\n[[phase]]\nname = \"p\"\npsd = \"p.psd\"\n" +
                                                 duration + extra, "m.toml");
      EXPECT_TRUE(read.mission) << read.error;
      return phase_spectra({read.mission->phases.front(), {spectrum::LogLogPsd(points)}, {"p.psd"}}, 10,
                           record.exponents, fn);
    };
    const results::ResponseSpectra model = phase("kurtosis = " + std::to_string(kurtosis) + "\n");
    const results::ResponseSpectra gaussian = phase("");
    int rows = 0;
    double gaussian_off = 0;
    std::vector<double> peak_db;
    for (std::size_t i = 0; i < fn.size(); ++i) {
      if (fn[i] < 30 || fn[i] > 400) continue;
      ++rows;
      SCOPED_TRACE(testing::Message() << "fn " << fn[i]);
      for (std::size_t j = 0; j < record.exponents.size(); ++j) {
        const double b = record.exponents[j];
        const double measured = record.rows[i].fatigue[j];
        EXPECT_NEAR(20 / b * std::log10(model.fatigue[j].values[i] / measured), 0.0, WITHIN_DB) << "b " << b;
        gaussian_off = std::max(gaussian_off, std::fabs(20 / b * std::log10(gaussian.fatigue[j].values[i] / measured)));
      }
      peak_db.push_back(20 * std::log10(*model.extreme_response_grms[i] / record.rows[i].peak_g));
    }
    EXPECT_GT(rows, 50);
    if (shape == 1) {
      EXPECT_GT(gaussian_off, 2 * WITHIN_DB);
    }
    std::nth_element(peak_db.begin(), peak_db.begin() + static_cast<long>(peak_db.size() / 2), peak_db.end());
    EXPECT_NEAR(peak_db[peak_db.size() / 2], 0.0, 1.0);
  }
}

}  // namespace
}  // namespace kolmaren::mission
