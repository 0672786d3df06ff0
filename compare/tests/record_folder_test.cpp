// A kolmaren-record channel folder wherever a run directory is: as a
// mission's phase (`run = ...`), as kolmaren-compare's field and test, as
// kolmaren-tailor's field, alone and beside a kolmaren run whose natural
// frequencies reach higher, and on kolmaren-plot's page. The records are Gaussian noise shaped to a PSD,
// four seconds at 2048 Hz, made into folders by kolmaren-record itself; the
// mission's numbers are checked against the values read here from the
// record's own record_spectra.txt, multiplied by hand, and against the exact
// engine for the PSD phases and the test.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <numbers>
#include <optional>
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
using test_support::write_file;

constexpr double Q = 10.0;
constexpr double RATE_HZ = 2048.0;
const std::vector<std::pair<double, double>> RECORD_PSD = {{10, 0.01}, {40, 0.04}, {200, 0.04}, {400, 0.01}};
// A test level well above the record's, which covers it within the record's reach.
const std::vector<std::pair<double, double>> TEST_PSD = {{10, 0.1}, {1000, 0.1}};
constexpr double TEST_SECONDS = 60.0;

// record_spectra.txt read here on its own: the header's duration and
// exponents, then per row fn, R, peak, relative displacement and one
// fatigue value per exponent.
struct RecordFile {
  double duration_s = 0.0;
  std::vector<double> exponents;
  std::vector<std::vector<double>> rows;
  double fatigue(std::size_t row, double b) const {
    for (std::size_t k = 0; k < exponents.size(); ++k) {
      if (exponents[k] == b) return rows[row][4 + k];
    }
    ADD_FAILURE() << "no exponent " << b;
    return NAN;
  }
};

RecordFile read_record(const fs::path& folder) {
  std::istringstream in(test_support::read_file(folder / "record_spectra.txt"));
  RecordFile file;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("# duration_s: ", 0) == 0) file.duration_s = std::stod(line.substr(14));
    if (line.rfind("# exponents: ", 0) == 0) {
      std::istringstream items(line.substr(13));
      for (double b = 0; items >> b;) file.exponents.push_back(b);
    }
    if (line.empty() || line[0] == '#') continue;
    std::istringstream items(line);
    std::vector<double> row;
    for (double v = 0; items >> v;) row.push_back(v);
    file.rows.push_back(row);
  }
  return file;
}

ChildResult run(const char* program, const std::vector<std::string>& args, const fs::path& dir) {
  return test_support::run_child({.program = program, .args = args, .directory = dir, .limit = std::chrono::seconds(240)});
}

// The CSV of kolmaren-compare: column name to value, per row.
std::vector<std::map<std::string, std::string>> read_csv(const fs::path& file) {
  std::istringstream in(test_support::read_file(file));
  std::string line;
  std::getline(in, line);
  std::vector<std::string> names;
  for (std::istringstream head(line); std::getline(head, line, ',');) names.push_back(line);
  std::vector<std::map<std::string, std::string>> rows;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::map<std::string, std::string>& row = rows.emplace_back();
    std::string value;
    for (std::size_t k = 0; k < names.size() && std::getline(fields, value, ','); ++k) row[names[k]] = value;
  }
  return rows;
}

// The exact response of a breakpoint table at fn and Q, from the engine.
double exact_r(const std::vector<std::pair<double, double>>& psd, double fn) {
  std::vector<spectrum::PsdBreakpoint> points;
  for (const auto& [f, level] : psd) points.push_back({f, level});
  return std::sqrt(spectrum::exact_response_squared(spectrum::LogLogPsd(points), fn, 1 / (2 * Q)));
}

// One folder of two channels (a, b) at Q 10 with exponents 4 and 6.4, a
// coarse Welch PSD to keep kolmaren-tailor's breakpoint search short; a
// kolmaren run `test` at Q 10 and `test12` at Q 12. Made once.
class RecordPhase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    test_support::RecordRun record;
    record.rate_hz = RATE_HZ;
    record.samples_log2 = 13;
    record.channels = {{"a", RECORD_PSD, 1}, {"b", RECORD_PSD, 2}};
    record.options = {"--q", "10", "--exponents", "4,6.4", "--df", "16"};
    setup_error_ = test_support::make_record_run(KOLMAREN_RECORD_EXE, dir_->path(), "rec", record);
    test_support::KolmarenRun test;
    test.breakpoints = TEST_PSD;
    test.duration_s = TEST_SECONDS;
    test.exponents = {4.0, 6.4};
    if (setup_error_.empty()) setup_error_ = test_support::make_kolmaren_run(KOLMAREN_EXE, dir_->path() / "test", test);
    test.q = 12;
    if (setup_error_.empty()) setup_error_ = test_support::make_kolmaren_run(KOLMAREN_EXE, dir_->path() / "test12", test);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(setup_error_, ""); }

  static const fs::path& dir() { return dir_->path(); }

  // A mission file in the folder, its phases' text after the head.
  static fs::path mission(const std::string& name, const std::string& head, const std::string& phases) {
    write_file(dir() / name, head + "\n" + phases);
    return dir() / name;
  }

  static TempDir* dir_;
  static std::string setup_error_;
};

TempDir* RecordPhase::dir_ = nullptr;
std::string RecordPhase::setup_error_;

std::string record_phase(const std::string& name, const std::string& folder, double seconds, long occurrences) {
  std::ostringstream text;
  text << "[[phase]]\nname = \"" << name << "\"\nrun = \"" << folder << "\"\nduration = " << seconds
       << "\noccurrences = " << occurrences << "\n";
  return text.str();
}

// A mission of one record phase for D seconds, N times: its fatigue values
// are the record's times D / T_record times N, its response and largest
// peaks the record's as measured (never scaled), its rows the record's;
// beside a PSD phase the damage adds up and the extremes envelope.
TEST_F(RecordPhase, MissionSpectraFromTheRecordsOwnValues) {
  const RecordFile record = read_record(dir() / "rec" / "a");
  ASSERT_GT(record.rows.size(), 100u);
  EXPECT_NEAR(record.duration_s, 4.0, 1e-9);
  const std::vector<double> fn = spectrum::natural_frequencies();
  struct Case {
    double seconds;
    long occurrences;
    bool with_psd_phase;
  };
  const Case cases[] = {{4.0, 1, false}, {60.0, 3, false}, {2.5, 5, false}, {60.0, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds << " s x " << c.occurrences << (c.with_psd_phase ? " with PSD" : ""));
    std::string phases = record_phase("road", "rec/a", c.seconds, c.occurrences);
    if (c.with_psd_phase) phases += "[[phase]]\nname = \"flat\"\npsd = \"test/profile.psd\"\nduration = 30\n";
    const MissionRead read = read_mission_file(mission("one.toml", "q = 10\nexponents = [4, 6.4]", phases));
    ASSERT_TRUE(read.mission) << read.error;
    const LoadedEnvironments loaded = load_environments(*read.mission);
    ASSERT_EQ(loaded.error, "");
    // A record stretched or repeated is said so.
    const bool told = !loaded.notes.empty() && loaded.notes.front().find("not scaled") != std::string::npos;
    EXPECT_EQ(told, c.seconds != record.duration_s || c.occurrences != 1);
    const MissionSpectra m = mission_spectra(loaded.phases, Q, {4.0, 6.4}, fn, "one.toml");
    const results::ResponseSpectra& total = m.total;
    // Above the record's reach its rows come from its PSD, as far as that
    // reaches (record_psd_rows_test.cpp checks those rows).
    ASSERT_GT(total.fn_hz.size(), record.rows.size());
    EXPECT_DOUBLE_EQ(total.duration_s, c.seconds * static_cast<double>(c.occurrences) + (c.with_psd_phase ? 30 : 0));
    for (std::size_t i = 0; i < record.rows.size(); ++i) {
      const std::vector<double>& row = record.rows[i];
      ASSERT_EQ(total.fn_hz[i], fn[i]);
      EXPECT_NEAR(row[0], fn[i], 1e-9 * fn[i]);
      double response = row[1];
      double peak = row[2];
      double psd_part[2] = {0, 0};
      if (c.with_psd_phase) {
        // The PSD phase: R exact, D = fn T C_b sqrt(pi/2) R^b, extreme R sqrt(2 ln(fn T)).
        const double r = exact_r(TEST_PSD, fn[i]);
        response = std::max(response, r);
        peak = std::max(peak, r * std::sqrt(2 * std::log(fn[i] * 30)));
        psd_part[0] = fn[i] * 30 * 8.0 * std::sqrt(std::numbers::pi / 2) * std::pow(r, 4);
        psd_part[1] = fn[i] * 30 * 65.93 * std::sqrt(std::numbers::pi / 2) * std::pow(r, 6.4);
      }
      EXPECT_NEAR(total.response_grms[i], response, 1e-12 * response);
      ASSERT_TRUE(total.extreme_response_grms[i]);
      EXPECT_NEAR(*total.extreme_response_grms[i], peak, 1e-9 * peak);
      const double stretch = c.seconds / record.duration_s * static_cast<double>(c.occurrences);
      const double b4 = record.fatigue(i, 4.0) * stretch + psd_part[0];
      const double b64 = record.fatigue(i, 6.4) * stretch + psd_part[1];
      EXPECT_NEAR(total.fatigue[0].values[i], b4, 1e-9 * b4);
      EXPECT_NEAR(total.fatigue[1].values[i], b64, 1e-9 * b64);
    }
  }
}

// kolmaren-compare --mission and kolmaren-tailor --mission with record
// phases: used at the mission's Q, refused at another naming the file; the
// rows beyond the record named, with status 1 where the band needed them.
TEST_F(RecordPhase, MissionsJudgedWithinTheRecordsReach) {
  mission("at10.toml", "q = 10\nexponents = [4, 6.4]", record_phase("road", "rec/a", 60, 3));
  mission("at12.toml", "q = 12\nexponents = [4, 6.4]", record_phase("road", "rec/a", 60, 3));
  mission("b8.toml", "q = 10\nexponents = [4, 8]", record_phase("road", "rec/a", 60, 3));
  // A kolmaren run reaching 10 kHz beside the record: the mission ends where the record does.
  mission("mixed.toml", "q = 10\nexponents = [4, 6.4]",
          record_phase("road", "rec/a", 60, 1) + "[[phase]]\nname = \"lab\"\nrun = \"test\"\nduration = 5\n");
  // A record as the test of a mission of a breakpoint file.
  mission("lab.toml", "q = 10", "[[phase]]\nname = \"lab\"\npsd = \"test/profile.psd\"\nduration = 60\n");
  // Two channels as measurements of one environment.
  mission("both.toml", "q = 10\nexponents = [4, 6.4]",
          "[[phase]]\nname = \"road\"\nruns = [\"rec/a\", \"rec/b\"]\nduration = 60\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<const char*> err;  // each in standard error
    std::vector<const char*> out;  // each in standard output
  };
  const Case cases[] = {
      {{"--mission", "at10.toml", "test"}, 1, {"are in test only", "where those of the record rec/a do"},
       {"in the band not judged", "measured in each record"}},
      {{"--mission", "at10.toml", "test", "--band", "20:200"}, 0, {"scaled from its 4 s to 60 s x 3"},
       {"Verdict: COVERED\n", "the largest peak measured in its record"}},
      {{"--mission", "mixed.toml", "test"}, 1, {"are in test only"}, {"in the band not judged"}},
      {{"--mission", "mixed.toml", "test", "--band", "20:200"}, 0, {}, {"Verdict: COVERED\n"}},
      {{"--mission", "both.toml", "test", "--band", "20:200"}, 0, {}, {"Verdict: COVERED\n"}},
      // The record's level is a tenth of the lab's: short, and judged within its reach only.
      {{"--mission", "lab.toml", "rec/a"}, 1, {"are in lab.toml only"},
       {"the test's as measured in its record", "Verdict: NOT COVERED"}},
      {{"--mission", "at12.toml", "test12"}, 2, {"rec/a/record_spectra.txt: the record's spectra are for Q 10"}, {}},
      {{"--mission", "b8.toml", "test"}, 2, {"rec/a/record_spectra.txt", "no fatigue values for b=8"}, {}},
  };
  for (const Case& c : cases) {
    const ChildResult r = run(KOLMAREN_COMPARE_EXE, c.args, dir());
    SCOPED_TRACE(c.args[1] + (c.args.size() > 3 ? " " + c.args[4] : std::string()));
    EXPECT_EQ(r.status, c.status) << r.err << r.out;
    for (const char* text : c.err) EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n" << r.err;
    for (const char* text : c.out) EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  }
  const ChildResult refused =
      run(KOLMAREN_TAILOR_EXE, {"--mission", "at12.toml", "--duration", "60", "--out-dir", "t12"}, dir());
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("rec/a/record_spectra.txt: the record's spectra are for Q 10"), std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(dir() / "t12"));
}

// What kolmaren-compare --csv shows of a record, as field of a mission and
// as field and test of a comparison: its response and largest peak as
// measured, its fatigue values scaled by the duration only, the test's from
// the exact engine.
TEST_F(RecordPhase, CompareShowsTheRecordsValues) {
  const RecordFile record = read_record(dir() / "rec" / "a");
  const double t = record.duration_s;
  struct Case {
    std::vector<std::string> args;
    bool record_is_field;
    double field_stretch;  // the record's fatigue values times this
  };
  const Case cases[] = {
      {{"--mission", "at10.toml", "test", "--csv", "m.csv"}, true, 60.0 / t * 3},
      {{"rec/a", "test", "--csv", "f.csv"}, true, 1.0},
      {{"rec/a", "test", "--field-duration", "10", "--csv", "d.csv"}, true, 10.0 / t},
      {{"test", "rec/a", "--csv", "t.csv"}, false, 1.0},
  };
  mission("at10.toml", "q = 10\nexponents = [4, 6.4]", record_phase("road", "rec/a", 60, 3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    const ChildResult r = run(KOLMAREN_COMPARE_EXE, c.args, dir());
    EXPECT_EQ(r.status, 1) << r.err;  // the test reaches higher than the record
    const auto rows = read_csv(dir() / c.args.back());
    ASSERT_GT(rows.size(), record.rows.size());  // past the reach, rows from the record's PSD
    const std::string side = c.record_is_field ? "field" : "test";
    for (std::size_t i = 0; i < record.rows.size(); i += 16) {
      const double fn = std::stod(rows[i].at("fn_hz"));
      EXPECT_NEAR(fn, record.rows[i][0], 1e-6);
      EXPECT_NEAR(std::stod(rows[i].at(side + "_vrs_grms")), record.rows[i][1], 1e-9 * record.rows[i][1]);
      EXPECT_NEAR(std::stod(rows[i].at(side + "_ers_g")), record.rows[i][2], 1e-9 * record.rows[i][2]);
      // The test run's damage from the engine; the ratio gives the record's.
      const double r_test = exact_r(TEST_PSD, fn);
      const double test_b4 = fn * TEST_SECONDS * 8.0 * std::sqrt(std::numbers::pi / 2) * std::pow(r_test, 4);
      const double record_b4 = record.fatigue(i, 4.0) * c.field_stretch;
      const double ratio = std::stod(rows[i].at("damage_ratio_b4"));
      const double expected = c.record_is_field ? test_b4 / record_b4 : record_b4 / test_b4;
      EXPECT_NEAR(ratio, expected, 1e-7 * expected) << fn;
    }
  }
}

// Below a record's band its response is not narrow-band, and an exact run
// of the same PSD would read lower there: kolmaren-compare says so wherever
// such natural frequencies are judged, and does not take a record test as
// covering there.
TEST_F(RecordPhase, NaturalFrequenciesBelowTheRecordsBandAreNamed) {
  struct Case {
    std::vector<std::string> args;
    const char* note;         // on standard error, or nullptr for none
    bool unconfirmed;         // the verdict names the rows as not confirmed
  };
  const Case cases[] = {
      {{"rec/a", "test"}, "the margins there are low by that much", false},
      {{"test", "rec/a"}, "the margins there are high by that much", true},
      {{"rec/a", "test", "--band", "100:400"}, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + (c.args.size() > 2 ? " --band" : ""));
    const ChildResult r = run(KOLMAREN_COMPARE_EXE, c.args, dir());
    EXPECT_NE(r.status, 2) << r.err;
    if (c.note != nullptr) {
      EXPECT_NE(r.err.find("at 5.00 to "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("below rec/a's band"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err.find("'s band"), std::string::npos) << r.err;
    }
    EXPECT_EQ(r.out.find("below the test record's band not confirmed") != std::string::npos, c.unconfirmed)
        << r.out;
  }
}

// No output replaces a file of a run it reads, a record folder's as little
// as a kolmaren run's: the program stops (status 2) and the file is as it was.
TEST_F(RecordPhase, OutputsNeverReplaceAFileTheyRead) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* input;  // the file the output would replace
  };
  std::vector<Case> cases = {
      {KOLMAREN_COMPARE_EXE, {"rec/a", "test", "--csv", "rec/a/record_spectra.txt"}, "rec/a/record_spectra.txt"},
      {KOLMAREN_COMPARE_EXE, {"rec/a", "test", "--report", "rec/a/welch.psd"}, "rec/a/welch.psd"},
      {KOLMAREN_COMPARE_EXE, {"rec/a", "test", "--csv", "test/vrs.txt"}, "test/vrs.txt"},
  };
#ifdef KOLMAREN_PLOT_EXE
  cases.push_back({KOLMAREN_PLOT_EXE, {"rec/a", "--report", "rec/a/record_spectra.txt"}, "rec/a/record_spectra.txt"});
  cases.push_back({KOLMAREN_PLOT_EXE, {"test", "--report", "test/vrs.txt"}, "test/vrs.txt"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const std::string before = test_support::read_file(dir() / c.input);
    const ChildResult r = run(c.program, c.args, dir());
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("which this program reads"), std::string::npos) << r.err;
    EXPECT_EQ(test_support::read_file(dir() / c.input), before);
  }
}

// kolmaren-tailor from a record, alone, beside a kolmaren run, and in a
// mission: the test it writes passes kolmaren-compare within the record's
// reach, its largest peaks against the record's measured ones.
TEST_F(RecordPhase, TailoredFromARecordPassesCompare) {
  mission("tailor.toml", "q = 10\nexponents = [4, 6.4]", record_phase("road", "rec/a", 60, 3));
  struct Case {
    std::vector<std::string> tailor;
    std::vector<std::string> compare;
    std::vector<std::string> fields_say;  // how the summary lists the fields' fatigue values
  };
  const Case cases[] = {
      {{"rec/a", "--duration", "20", "--band", "10:1000", "--out-dir", "ta"},
       {"rec/a", "ta", "--band", "10:600"},
       {"b=4 (measured) b=6.4 (measured)"}},
      {{"rec/a", "test", "--duration", "60", "--band", "10:1000", "--out-dir", "tb"},
       {"rec/a", "tb", "--band", "10:600"},
       {"b=4 (measured) b=6.4 (measured)", "b=4 (exact) b=6.4 (exact)"}},
      // Three passes of the record in one test: the default over-test limit
      // cannot hold, and is not what this case is about.
      {{"--mission", "tailor.toml", "--duration", "60", "--band", "10:1000", "--out-dir", "tc", "--overtest", "40"},
       {"--mission", "tailor.toml", "tc", "--band", "10:600"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tailor.back());
    const ChildResult tailored = run(KOLMAREN_TAILOR_EXE, c.tailor, dir());
    // The record's rows reach 678.06 Hz (measured to 201.59 Hz, from its PSD
    // above, as far as the PSD goes at 2048 Hz), the band asked 1000 Hz: a
    // test for part of it, said on standard output and by the status, never
    // a plain pass.
    EXPECT_EQ(tailored.status, 1) << tailored.err << tailored.out;
    for (const std::string& says : c.fields_say) EXPECT_NE(tailored.out.find(says), std::string::npos) << tailored.out;
    EXPECT_NE(tailored.err.find("the band ends at 679 Hz, not 1000 Hz"), std::string::npos) << tailored.err;
    EXPECT_NE(tailored.out.find("judged over 10.00-678.06 Hz only, not the whole band asked, 10.00-1000.00 Hz"),
              std::string::npos) << tailored.out;
    const ChildResult judged = run(KOLMAREN_COMPARE_EXE, c.compare, dir());
    EXPECT_EQ(judged.status, 0) << judged.err << judged.out;
    EXPECT_NE(judged.out.find("Verdict: COVERED\n"), std::string::npos) << judged.out;
    // Judged over the band the tailoring was asked for, the same words.
    std::vector<std::string> whole_band = c.compare;
    whole_band.back() = "10:1000";
    const ChildResult cut = run(KOLMAREN_COMPARE_EXE, whole_band, dir());
    EXPECT_EQ(cut.status, 1) << cut.err << cut.out;
    EXPECT_EQ(cut.out.find("Verdict: COVERED\n"), std::string::npos) << cut.out;
    EXPECT_NE(cut.out.find("Verdict: COVERED in what was judged, judged over 10.00-678.06 Hz only, not the whole band "
                           "asked, 10.00-1000.00 Hz"),
              std::string::npos) << cut.out;
  }
}

#ifdef KOLMAREN_PLOT_EXE
// kolmaren-plot draws a record's folder whole; its spectra are measured, not
// kolmaren's 1 Hz grid sum, so no stretch of them is shaded as in doubt,
// where a kolmaren run starting at the same 10 Hz is.
TEST_F(RecordPhase, PlottedWithoutTheGridsDoubt) {
  struct Case {
    std::vector<std::string> args;
    bool shaded;
  };
  const Case cases[] = {
      {{"rec/a", "-o", "record.svg"}, false},
      {{"rec/a", "rec/b", "-o", "records.svg"}, false},
      {{"test", "-o", "run.svg"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ChildResult r = run(KOLMAREN_PLOT_EXE, c.args, dir());
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string svg = test_support::read_file(dir() / c.args.back());
    ASSERT_NE(svg.find("</svg>"), std::string::npos);
    EXPECT_EQ(svg.find("may be off") != std::string::npos, c.shaded);
  }
}
#endif

}  // namespace
}  // namespace kolmaren::mission
