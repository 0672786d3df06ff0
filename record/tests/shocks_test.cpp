// kolmaren-record --shocks end to end on synthesised records: half-sines of
// known time, peak and duration added to Gaussian noise are all found and
// placed, and cut out of the vibration analysis; the same noise alone (of
// the same RMS, several seeds) shows none; the SRS of a found half-sine
// meets the half-sine's exact SRS.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "results/record_spectra.h"
#include "spectrum/shock_response.h"
#include "tests/support/files.h"
#include "tests/support/record_run.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::record {
namespace {

using spectrum::Pulse;
using spectrum::PulseShape;

constexpr double RATE = 8192;
constexpr int SAMPLES_LOG2 = 16;  // 8 s

// Flat from 10 to 2000 Hz at `grms`.
std::vector<std::pair<double, double>> flat_psd(double grms) {
  const double level = grms * grms / (2000.0 - 10.0);
  return {{10, level}, {2000, level}};
}

struct Placed {
  double start_s;
  Pulse pulse;
};

double half_sines(const std::vector<Placed>& shocks, double t) {
  double sum = 0;
  for (const Placed& s : shocks) {
    const double x = t - s.start_s;
    if (x > 0 && x < s.pulse.duration_s) sum += s.pulse.peak_g * std::sin(std::numbers::pi * x / s.pulse.duration_s);
  }
  return sum;
}

std::vector<std::vector<std::string>> csv_rows(const std::filesystem::path& file) {
  std::istringstream text(test_support::read_file(file));
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(text, line);  // the heading
  while (std::getline(text, line)) {
    std::vector<std::string> cells;
    std::istringstream cells_text(line);
    for (std::string cell; std::getline(cells_text, cell, ',');) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

std::filesystem::path run_with_shocks(const test_support::TempDir& dir, double grms, unsigned seed,
                                      const std::vector<Placed>& shocks) {
  test_support::RecordRun run;
  run.rate_hz = RATE;
  run.samples_log2 = SAMPLES_LOG2;
  run.channels = {{"accel", flat_psd(grms), seed, [shocks](double t) { return half_sines(shocks, t); }}};
  run.options.push_back("--shocks");
  const std::string failed = test_support::make_record_run(KOLMAREN_RECORD_BINARY, dir.path(), "out", run);
  EXPECT_EQ("", failed);
  // One channel: its folder is named after the file.
  const std::filesystem::path folder = dir / "out" / "record";
  EXPECT_TRUE(std::filesystem::exists(folder / "shocks.csv"));
  return folder;
}

TEST(RecordShocks, EveryHalfSineInGaussianNoiseIsFoundAndCutOut) {
  // 1 G RMS of noise; the pulses 15 to 30 of its standard deviations, either sign.
  const std::vector<Placed> shocks = {{1.0, {PulseShape::half_sine, 20, 0.011, 0}},
                                      {3.3, {PulseShape::half_sine, -15, 0.006, 0}},
                                      {5.7, {PulseShape::half_sine, 30, 0.020, 0}}};
  const test_support::TempDir dir;
  const std::filesystem::path folder = run_with_shocks(dir, 1.0, 7, shocks);
  const auto rows = csv_rows(folder / "shocks.csv");
  ASSERT_EQ(rows.size(), shocks.size());
  long long cut = 0;
  for (std::size_t k = 0; k < shocks.size(); ++k) {
    const Pulse& p = shocks[k].pulse;
    ASSERT_EQ(rows[k].size(), 5u);
    // Where the pulse rises out of one standard deviation, within a sample
    // or two of its start; its top within a few standard deviations of noise.
    EXPECT_NEAR(std::stod(rows[k][0]), shocks[k].start_s, 1e-3) << k;
    EXPECT_NEAR(std::stod(rows[k][1]), p.peak_g, 4.0) << k;
    EXPECT_NEAR(std::stod(rows[k][2]), p.duration_s, 0.2 * p.duration_s + 1e-3) << k;
    cut += static_cast<long long>(csv_rows(folder / rows[k][4]).size());
  }
  // The vibration analysis takes the record without the events' samples.
  const results::LoadedRecordSpectra spectra = results::read_record_spectra(folder / results::RECORD_SPECTRA_FILE);
  ASSERT_TRUE(spectra.spectra) << spectra.error;
  EXPECT_NEAR(spectra.spectra->duration_s, (std::ldexp(1.0, SAMPLES_LOG2) - static_cast<double>(cut)) / RATE, 1e-9);
}

TEST(RecordShocks, GaussianNoiseAloneShowsNone) {
  for (const unsigned seed : {1u, 2u, 3u}) {
    const test_support::TempDir dir;
    const std::filesystem::path folder = run_with_shocks(dir, 1.9, seed, {});
    EXPECT_TRUE(csv_rows(folder / "shocks.csv").empty()) << "seed " << seed;
    const results::LoadedRecordSpectra spectra = results::read_record_spectra(folder / results::RECORD_SPECTRA_FILE);
    ASSERT_TRUE(spectra.spectra) << spectra.error;
    EXPECT_EQ(spectra.spectra->duration_s, std::ldexp(1.0, SAMPLES_LOG2) / RATE);
  }
}

TEST(RecordShocks, FoundHalfSineHasTheHalfSinesExactSpectrum) {
  // Noise a three-thousandth of the pulse: its response stays within 0.5 %
  // of the pulse's at every natural frequency.
  const Pulse pulse{PulseShape::half_sine, 30, 0.011, 0};
  const test_support::TempDir dir;
  const std::filesystem::path folder = run_with_shocks(dir, 0.01, 5, {{2.0, pulse}});
  const auto events = csv_rows(folder / "shocks.csv");
  ASSERT_EQ(events.size(), 1u);
  const auto srs = csv_rows(folder / events[0][3]);
  ASSERT_FALSE(srs.empty());
  EXPECT_NEAR(std::stod(srs.back()[0]), RATE / 5, RATE / 5 * 0.03);  // up to a fifth of the rate
  const double zeta = 1 / (2 * 10.0);
  for (const auto& row : srs) {
    const double fn = std::stod(row[0]);
    const spectrum::ShockRow exact = spectrum::shock_row(pulse, fn, zeta, {});
    const double tolerance = 0.01 * exact.maximax_g();
    EXPECT_NEAR(std::stod(row[1]), exact.positive_g, tolerance) << fn;
    EXPECT_NEAR(std::stod(row[2]), exact.negative_g, tolerance) << fn;
    EXPECT_NEAR(std::stod(row[3]), exact.maximax_g(), 0.005 * exact.maximax_g()) << fn;
  }
}

}  // namespace
}  // namespace kolmaren::record
