// A record past its filter's reach: a 10 kHz take-off record (measured up
// to a tenth of its rate, 1 kHz) in a mission whose PSD phase spans 20 to
// 2000 Hz. Above the reach the record's rows are the exact Gaussian spectra
// of its own welch.psd, checked here against the exact engine run on that
// file as read here; the mission is judged over the whole band, and only
// what lies beyond the PSD's usable end is named as not judged.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "mission/environments.h"
#include "mission/mission_file.h"
#include "mission/mission_spectra.h"
#include "spectrum/exact_response.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/kolmaren_run.h"
#include "tests/support/record_run.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::mission {
namespace {

namespace fs = std::filesystem;
using test_support::ChildResult;
using test_support::TempDir;

constexpr double Q = 10.0;
constexpr double RATE_HZ = 10000.0;
constexpr int SAMPLES_LOG2 = 15;  // 3.3 s
const std::vector<std::pair<double, double>> TAKE_OFF_PSD = {{20, 0.002}, {100, 0.01}, {1500, 0.01}, {2500, 0.002}};
const std::vector<std::pair<double, double>> CRUISE_PSD = {{20, 0.001}, {2000, 0.001}};
// Well above both: covers the mission wherever it is judged.
const std::vector<std::pair<double, double>> TEST_PSD = {{10, 0.2}, {5000, 0.2}};

// The exact engine's response squared for a breakpoint list at fn and Q.
double exact_r(const std::vector<spectrum::PsdBreakpoint>& psd, double fn) {
  return std::sqrt(spectrum::exact_response_squared(spectrum::LogLogPsd(psd), fn, 1 / (2 * Q)));
}

// welch.psd as written, without its first line: the Welch bin at the
// resolution, which holds the Hann window's leakage of the segments' means
// and not the record (no program reads it).
std::vector<spectrum::PsdBreakpoint> read_welch(const fs::path& file) {
  std::istringstream in(test_support::read_file(file));
  std::vector<spectrum::PsdBreakpoint> psd;
  for (double f = 0, level = 0; in >> f >> level;) psd.push_back({f, level});
  if (!psd.empty()) psd.erase(psd.begin());
  return psd;
}

double header_value(const fs::path& spectra_file, const std::string& key) {
  std::istringstream in(test_support::read_file(spectra_file));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("# " + key + ": ", 0) == 0) return std::stod(line.substr(key.size() + 4));
  }
  ADD_FAILURE() << "no " << key;
  return NAN;
}

class RecordPastItsReach : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    test_support::RecordRun record;
    record.rate_hz = RATE_HZ;
    record.samples_log2 = SAMPLES_LOG2;
    record.file = "take-off.txt";  // one channel: its folder is rec/take-off
    record.channels = {{"a", TAKE_OFF_PSD, 3}};
    record.options = {"--q", "10", "--exponents", "4"};
    setup_error_ = test_support::make_record_run(KOLMAREN_RECORD_EXE, dir_->path(), "rec", record);
    test_support::KolmarenRun test;
    test.breakpoints = TEST_PSD;
    test.duration_s = 600;
    if (setup_error_.empty()) setup_error_ = test_support::make_kolmaren_run(KOLMAREN_EXE, dir_->path() / "test", test);
    test_support::write_file(dir_->path() / "cruise.psd", "20 0.001\n2000 0.001\n");
    test_support::write_file(dir_->path() / "flight.toml",
                             "q = 10\nexponents = [4]\n"
                             "[[phase]]\nname = \"take-off\"\nrun = \"rec/take-off\"\nduration = 60\n"
                             "[[phase]]\nname = \"cruise\"\npsd = \"cruise.psd\"\nduration = 600\n");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(setup_error_, ""); }
  static const fs::path& dir() { return dir_->path(); }

  static TempDir* dir_;
  static std::string setup_error_;
};

TempDir* RecordPastItsReach::dir_ = nullptr;
std::string RecordPastItsReach::setup_error_;

// The take-off phase's rows: measured up to 1 kHz, above it up to
// 0.4 x 10 kHz / (1 + 2 / Q) = 3333 Hz the exact spectra of welch.psd at Q 10
// (its fatigue value by hand, fn T C sqrt(pi/2) R^4 with C = 8, for 60 s),
// and no further.
TEST_F(RecordPastItsReach, RowsAboveTheReachAreTheRecordsPsdExactly) {
  const fs::path folder = dir() / "rec" / "take-off";
  const double record_s = header_value(folder / "record_spectra.txt", "duration_s");
  const std::size_t measured_rows = static_cast<std::size_t>(header_value(folder / "record_spectra.txt", "rows"));
  const std::vector<spectrum::PsdBreakpoint> welch = read_welch(folder / "welch.psd");
  ASSERT_GT(welch.size(), 10u);
  const MissionRead read = read_mission_file(dir() / "flight.toml");
  ASSERT_TRUE(read.mission) << read.error;
  const LoadedEnvironments loaded = load_environments(*read.mission);
  ASSERT_EQ(loaded.error, "");
  const std::vector<double> fn = spectrum::natural_frequencies();
  const HeldRows held = rows_held(loaded.phases, fn, {4.0});
  ASSERT_EQ(held.error, "");
  ASSERT_LT(held.rows, fn.size());
  EXPECT_LE(fn[held.rows - 1], 4000.0 / 1.2);
  EXPECT_GT(fn[held.rows], 4000.0 / 1.2);
  ASSERT_GT(fn[measured_rows - 1], 900.0);
  EXPECT_LE(fn[measured_rows - 1], 1000.0);

  const std::vector<double> judged(fn.begin(), fn.begin() + static_cast<long>(held.rows));
  const MissionSpectra m = mission_spectra(loaded.phases, Q, {4.0}, judged, "flight.toml");
  const results::ResponseSpectra& take_off = m.phases[0].exposure;
  ASSERT_EQ(take_off.fn_hz.size(), judged.size());
  ASSERT_TRUE(take_off.measured_to_hz);
  EXPECT_EQ(*take_off.measured_to_hz, fn[measured_rows - 1]);
  for (std::size_t i = measured_rows; i < judged.size(); ++i) {
    SCOPED_TRACE(fn[i]);
    const double r = exact_r(welch, fn[i]);
    EXPECT_NEAR(take_off.response_grms[i], r, 1e-9 * r);
    const double b4 = fn[i] * 60.0 * 8.0 * std::sqrt(std::numbers::pi / 2) * std::pow(r, 4);
    EXPECT_NEAR(take_off.fatigue[0].values[i], b4, 1e-9 * b4);
    // The largest peak a record of that PSD would hold, R sqrt(2 ln(fn T)).
    ASSERT_TRUE(take_off.extreme_response_grms[i]);
    const double peak = r * std::sqrt(2 * std::log(fn[i] * record_s));
    EXPECT_NEAR(*take_off.extreme_response_grms[i], peak, 1e-6 * peak);
  }
  // The record's PSD holds the take-off's level: the Gaussian rows lie
  // within a dB of the exact response of the PSD it was made from.
  std::vector<spectrum::PsdBreakpoint> made;
  for (const auto& [f, level] : TAKE_OFF_PSD) made.push_back({f, level});
  for (std::size_t i = measured_rows; i < judged.size(); i += 8) {
    EXPECT_NEAR(20 * std::log10(take_off.response_grms[i] / exact_r(made, fn[i])), 0.0, 1.0) << fn[i];
  }
}

// kolmaren-compare judges the mission over the whole band of its PSD phase
// and names the rows from the record's PSD; beyond the PSD's usable end the
// band is named as not judged.
TEST_F(RecordPastItsReach, MissionJudgedOverTheWholeBand) {
  struct Case {
    const char* band;
    int status;
    bool whole_band;  // no "not judged" line
  };
  const Case cases[] = {{"20:2000", 0, true}, {"20:5000", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.band);
    const ChildResult r = test_support::run_child({.program = KOLMAREN_COMPARE_EXE,
                                                   .args = {"--mission", "flight.toml", "test", "--band", c.band},
                                                   .directory = dir(),
                                                   .limit = std::chrono::seconds(240)});
    EXPECT_EQ(r.status, c.status) << r.err << r.out;
    EXPECT_NE(r.out.find("rec/take-off: from the record's PSD (Gaussian) above 9"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("in the band not judged") == std::string::npos, c.whole_band) << r.out;
    EXPECT_EQ(r.out.find("Verdict: COVERED\n") != std::string::npos, c.whole_band) << r.out;
  }
}

}  // namespace
}  // namespace kolmaren::mission
