// kolmaren-compare on runs that the kolmaren program itself makes: the
// margins move as the physics says when one run changes, swapping the runs
// swaps the verdict, stale fatigue files are left out, and runs that cannot
// be compared are refused with the file and line named.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "compare/drawing.h"
#include "compare/margins.h"
#include "compare/report.h"
#include "compare/run.h"
#include "results/text.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/kolmaren_run.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::compare {
namespace {

namespace fs = std::filesystem;
using test_support::ChildResult;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// A qualification-style profile: 20-80 Hz +3 dB/oct, 80-350 Hz flat,
// 350-2000 Hz -3 dB/oct.
const std::vector<std::pair<double, double>> PROFILE = {{20, 0.01}, {80, 0.04}, {350, 0.04}, {2000, 0.007}};
const std::vector<std::pair<double, double>> FLAT = {{20, 0.04}, {2000, 0.04}};

constexpr double TEN_LOG_2 = 3.0102999566398120;  // dB: twice the PSD
constexpr double LOG10_2 = 0.30102999566398120;
constexpr double TOLERANCE_DB = 0.01;

struct RunSetup {
  double level_factor = 1.0;
  double seconds = 60.0;
  int exponent_choice = 1;  // 1: b = 4, 2: b = 6.4
  double damping = 0.05;
  bool flat = false;  // FLAT instead of PROFILE
};

// Answers to kolmaren's questions for keyboard entry of the profile.
std::string answers(const RunSetup& setup) {
  const auto& profile = setup.flat ? FLAT : PROFILE;
  std::string text = "1\n" + std::to_string(profile.size()) + "\n";
  char line[96];
  for (const auto& [f, level] : profile) {
    std::snprintf(line, sizeof line, "%.17g %.17g\n", f, level * setup.level_factor);
    text += line;
  }
  std::snprintf(line, sizeof line, "%.17g\n%d\n1\n%.17g\n", setup.seconds, setup.exponent_choice, setup.damping);
  return text + line;
}

void run_kolmaren(const fs::path& dir, const RunSetup& setup) {
  fs::create_directories(dir);
  const ChildResult run = test_support::run_child({.program = KOLMAREN_EXE, .directory = dir, .input = answers(setup)});
  ASSERT_TRUE(run.exited && run.status == 0) << run.err;
}

// Both fatigue exponents, as two runs of one spectrum in one directory.
void run_both_exponents(const fs::path& dir, RunSetup setup) {
  for (int choice : {1, 2}) {
    setup.exponent_choice = choice;
    run_kolmaren(dir, setup);
  }
}

class Compare : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    run_both_exponents(at("field"), {});
    run_both_exponents(at("doubled"), {.level_factor = 2.0});
    run_both_exponents(at("longer"), {.seconds = 120.0});
    run_kolmaren(at("q20"), {.damping = 0.025});
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static fs::path at(const std::string& name) { return dir_->path() / name; }

  static RunFiles load(const std::string& name, std::optional<double> seconds = std::nullopt) {
    results::LoadOptions options;
    options.duration_s = seconds;
    Expected<RunFiles> loaded = load_run(at(name).string(), options);
    EXPECT_TRUE(loaded.has_value()) << loaded.reason();
    return loaded ? *loaded : RunFiles{};
  }

  static Comparison compare_loaded(RunFiles field, RunFiles test, const Requirement& r = {},
                                   const SpectraChoice& choice = {}) {
    const Expected<std::vector<std::string>> judged = judged_spectra(field, test, choice);  // NOLINT
    EXPECT_EQ(judged.reason(), "");
    Expected<Comparison> outcome = compare_runs(field, test, r);
    EXPECT_TRUE(outcome.has_value()) << outcome.reason();
    return outcome ? *outcome : Comparison{};
  }

  static Comparison compare(const std::string& field, const std::string& test, const Requirement& r = {},
                            const SpectraChoice& choice = {}) {
    return compare_loaded(load(field), load(test), r, choice);
  }

  static ChildResult compare_program(const std::vector<std::string>& args) {
    return test_support::run_child({.program = KOLMAREN_COMPARE_EXE, .args = args, .directory = dir_->path()});
  }

  static TempDir* dir_;
};

TempDir* Compare::dir_ = nullptr;

TEST_F(Compare, InfersEachRunsDuration) {
  EXPECT_EQ(load("field").files.duration_s, 60.0);
  EXPECT_EQ(load("longer").files.duration_s, 120.0);
  EXPECT_EQ(load("field").files.fatigue.size(), 2u);
  EXPECT_EQ(load("field", 90.0).files.duration_s, 90.0);
}

// Twice the PSD is +3.01 dB in every metric at every natural frequency.
TEST_F(Compare, ScalingOneRunMovesEveryMarginByTheSameDb) {
  const Comparison c = compare("field", "doubled");
  ASSERT_EQ(c.rows.size(), 264u);
  ASSERT_EQ(c.fatigue_columns.size(), 2u);
  for (const Row& row : c.rows) {
    SCOPED_TRACE(row.fn_text);
    ASSERT_TRUE(row.vrs.db && row.ers.db);
    EXPECT_NEAR(*row.vrs.db, TEN_LOG_2, TOLERANCE_DB);
    EXPECT_NEAR(*row.ers.db, TEN_LOG_2, TOLERANCE_DB);
    for (const Metric& fatigue : row.fatigue) {
      ASSERT_TRUE(fatigue.db);
      EXPECT_NEAR(*fatigue.db, TEN_LOG_2, TOLERANCE_DB);
    }
  }
  EXPECT_TRUE(c.covered);
}

// Twice the duration leaves the VRS alone and doubles the damage: (20/b)
// log10 2 dB, 1.51 dB for b = 4 and 0.94 dB for b = 6.4; the extreme
// response grows a little with the cycles.
TEST_F(Compare, DoublingTheDurationMovesOnlyTheFatigueMargin) {
  const Comparison c = compare("field", "longer");
  ASSERT_EQ(c.fatigue_columns.size(), 2u);
  for (const Row& row : c.rows) {
    SCOPED_TRACE(row.fn_text);
    EXPECT_EQ(row.vrs.db, 0.0);
    ASSERT_TRUE(row.ers.db);
    EXPECT_GT(*row.ers.db, 0.0);
    for (std::size_t i = 0; i < c.fatigue_columns.size(); ++i) {
      ASSERT_TRUE(row.fatigue[i].db);
      EXPECT_NEAR(*row.fatigue[i].db, 20.0 / c.fatigue_columns[i].exponent * LOG10_2, TOLERANCE_DB);
    }
  }
}

// A duration given on the command line scales the damage the same way.
TEST_F(Compare, AGivenDurationScalesTheDamage) {
  for (const bool as_printed : {false, true}) {
    const Comparison given = compare_loaded(load("field"), load("field", 120.0), {}, {.as_printed = as_printed, .exponents = std::nullopt});
    ASSERT_EQ(given.rows.size(), 264u);
    for (const Row& row : given.rows) {
      EXPECT_NEAR(*row.fatigue[0].db, 5.0 * LOG10_2, TOLERANCE_DB) << row.fn_text;
    }
  }
}

TEST_F(Compare, SwappingTheRunsFlipsTheVerdictAndNegatesTheMargins) {
  const Comparison forward = compare("field", "doubled");
  const Comparison backward = compare("doubled", "field");
  EXPECT_TRUE(forward.covered);
  EXPECT_FALSE(backward.covered);
  ASSERT_EQ(backward.short_of.size(), 1u);
  EXPECT_EQ(backward.short_of[0].low_hz, 5.0);
  ASSERT_EQ(forward.rows.size(), backward.rows.size());
  for (std::size_t i = 0; i < forward.rows.size(); ++i) {
    EXPECT_EQ(*forward.rows[i].vrs.db, -*backward.rows[i].vrs.db);
    EXPECT_EQ(*forward.rows[i].ers.db, -*backward.rows[i].ers.db);
    EXPECT_EQ(*forward.rows[i].fatigue[1].db, -*backward.rows[i].fatigue[1].db);
  }
  for (std::size_t m = 0; m < forward.smallest.size(); ++m) {
    EXPECT_TRUE(forward.smallest[m].short_of.empty());
    EXPECT_FALSE(backward.smallest[m].short_of.empty()) << backward.smallest[m].metric;
  }
}

TEST_F(Compare, TheRequirementDecides) {
  struct Case {
    const char* what;
    Requirement requirement;
    bool covered;
  };
  Requirement high_margin;
  high_margin.margin_db = 3.5;
  Requirement more_lives;
  more_lives.life_factor = 4.4;  // needs (20/b) log10 4.4 = 3.22 dB for b = 4
  Requirement lives;
  lives.life_factor = 3.9;  // needs 2.96 dB for b = 4, 1.85 dB for b = 6.4
  const Case cases[] = {
      {"default", {}, true},
      {"margin above the +3.01 dB", high_margin, false},
      {"4.4 lives need more than twice the level gives", more_lives, false},
      {"3.9 lives", lives, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare("field", "doubled", c.requirement).covered, c.covered) << c.what;
  }
}

// 100 to 200 Hz holds the rows 5 2^(k/24) Hz for k = 104 ... 127.
TEST_F(Compare, TheBandLimitsTheRowsJudged) {
  Requirement band;
  band.band_low_hz = 100.0;
  band.band_high_hz = 200.0;
  const Comparison c = compare("doubled", "field", band);
  EXPECT_EQ(c.judged_rows, 24);
  ASSERT_EQ(c.short_of.size(), 1u);
  // fn as vrs.txt prints it, to 6 decimals.
  EXPECT_NEAR(c.short_of[0].low_hz, 5.0 * std::pow(2.0, 104 / 24.0), 1e-6);
  EXPECT_NEAR(c.short_of[0].high_hz, 5.0 * std::pow(2.0, 127 / 24.0), 1e-6);
}

TEST_F(Compare, FlagsOvertestWhereTheExtremeResponseRisesTooFar) {
  Requirement three_db;
  three_db.overtest_db = 3.0;
  EXPECT_TRUE(compare("field", "doubled").overtest.empty());
  const Comparison c = compare("field", "doubled", three_db);
  ASSERT_EQ(c.overtest.size(), 1u);
  EXPECT_EQ(c.overtest[0].low_hz, 5.0);
  EXPECT_TRUE(c.covered);
}

// The profile starts at 20 Hz and Q is 10: below and just above 20 Hz the
// 1 Hz grid sum may be off by more than 2 %, nowhere else. Exact spectra
// have no grid.
TEST_F(Compare, MarksWhereTheGridSumMayErr) {
  EXPECT_TRUE(compare("field", "doubled").grid_doubt.empty());
  const Comparison c = compare("field", "doubled", {}, {.as_printed = true, .exponents = std::nullopt});
  ASSERT_EQ(c.grid_doubt.size(), 1u);
  EXPECT_EQ(c.grid_doubt[0].low_hz, 5.0);
  EXPECT_GT(c.grid_doubt[0].high_hz, 20.0);
  EXPECT_LT(c.grid_doubt[0].high_hz, 30.0);
}

// A run of another spectrum shape leaves a b=4 file whose rows do not fit
// the newer run's vrs.txt: as damaged as a changed file, the run is refused.
// A file of the same spectrum written for another duration (or, which looks
// the same, at a level scaled throughout) leaves the run's duration open:
// nothing in the files says which came last, so the run is refused naming
// both, whatever the file times, unless a duration is given.
TEST_F(Compare, RefusesForeignFatigueFilesAndRunsOfTwoDurations) {
  const fs::path stale = at("stale");
  run_kolmaren(stale, {.flat = true});
  run_kolmaren(stale, {.exponent_choice = 2});
  const Expected<RunFiles> foreign = load_run(stale.string(), {});
  EXPECT_FALSE(foreign.has_value());
  EXPECT_NE(foreign.reason().find("stale/random_Q10_b4.txt:"), std::string::npos) << foreign.reason();
  EXPECT_NE(foreign.reason().find("another duration"), std::string::npos) << foreign.reason();

  const fs::path earlier = at("earlier");
  run_kolmaren(earlier, {.seconds = 30.0});
  run_kolmaren(earlier, {.exponent_choice = 2});
  for (const int older : {0, 1}) {
    SCOPED_TRACE(older == 0 ? "b=4 older" : "b=6.4 older");
    const fs::path file = earlier / (older == 0 ? "random_Q10_b4.txt" : "random_Q10_b6p4.txt");
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
    const Expected<RunFiles> ambiguous = load_run(earlier.string(), {});
    EXPECT_FALSE(ambiguous.has_value());
    EXPECT_NE(ambiguous.reason().find("random_Q10_b4.txt was written for 30 s and random_Q10_b6p4.txt for 60 s"),
              std::string::npos)
        << ambiguous.reason();
    const ChildResult told = compare_program({"field", "earlier"});
    EXPECT_EQ(told.status, 2);
    EXPECT_NE(told.err.find("fatigue files of two runs"), std::string::npos) << told.err;
  }
  // Given, the duration scales each file from its own.
  const RunFiles given = load("earlier", 60.0);
  EXPECT_EQ(given.files.fatigue.size(), 2u);
  EXPECT_EQ(given.files.duration_s, 60.0);
}

TEST_F(Compare, ExitStatusIsTheVerdict) {
  const ChildResult covered = compare_program({"field", "doubled", "--csv", "margins.csv"});
  EXPECT_EQ(covered.status, 0) << covered.err;
  EXPECT_NE(covered.out.find("Verdict: COVERED\n"), std::string::npos);
  const std::string csv = read_file(dir_->path() / "margins.csv");
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "fn_hz,field_vrs_grms,test_vrs_grms,vrs_margin_db,field_ers_g,test_ers_g,ers_margin_db,"
            "damage_ratio_b4,fatigue_margin_b4_db,damage_ratio_b6p4,fatigue_margin_b6p4_db,judged,meets,overtest,"
            "grid_doubt");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 265);

  const ChildResult short_of = compare_program({"doubled", "field"});
  EXPECT_EQ(short_of.status, 1);
  EXPECT_NE(short_of.out.find("Verdict: NOT COVERED at 5.00-9948.49 Hz\n"), std::string::npos) << short_of.out;
}

TEST_F(Compare, RefusesRunsThatCannotBeCompared) {
  const fs::path missing = at("missing");
  const fs::path broken_vrs = at("broken_vrs");
  const fs::path broken_report = at("broken_report");
  for (const fs::path& dir : {missing, broken_vrs, broken_report}) {
    fs::create_directories(dir);
    fs::copy(at("field"), dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
  fs::remove(missing / "vrs.txt");
  std::string vrs = read_file(broken_vrs / "vrs.txt");
  std::size_t line7 = 0;
  for (int i = 0; i < 6; ++i) line7 = vrs.find('\n', line7) + 1;
  vrs.replace(line7, vrs.find('\n', line7) - line7, "6.123 0.1 0.2");
  write_file(broken_vrs / "vrs.txt", vrs);
  std::string report = read_file(broken_report / "vrs.out");
  report.replace(report.find("0.050"), 5, "x.yz");
  write_file(broken_report / "vrs.out", report);

  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"field", "q20"}, "kolmaren-compare: Q differs: "},
      {{"field", "missing"}, "kolmaren-compare: missing/vrs.txt: cannot open: No such file or directory\n"},
      {{"broken_vrs", "field"}, "kolmaren-compare: broken_vrs/vrs.txt:7: expected two numbers, found 3 fields\n"},
      {{"field", "broken_report"}, "kolmaren-compare: broken_report/vrs.out:2: damping 'x.yz' is not a number\n"},
      {{"field", "nowhere"}, "kolmaren-compare: nowhere: not a directory\n"},
      {{"field", "doubled", "--band", "20000:30000"}, "kolmaren-compare: no natural frequency lies in the band\n"},
      // fn T R^4 passes the largest double: no margin of +1500 dB is reported.
      {{"field", "doubled", "--test-duration", "1e308"}, "kolmaren-compare: doubled: a duration of 1e+308 s gives fatigue values beyond the largest number"},
      {{"field", "doubled", "--test-duration", "1e308", "--as-printed"}, "kolmaren-compare: doubled: a duration of 1e+308 s gives fatigue values beyond the largest number"},
  };
  for (const Case& c : cases) {
    const ChildResult result = compare_program(c.args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.err.substr(0, c.message.size()), c.message);
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(Compare, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    int status;
    bool usage_on_stdout;
    bool usage_on_stderr;
  };
  const Case cases[] = {
      {{"--help"}, 0, true, false},
      {{"--version"}, 0, false, false},
      {{"--frobnicate", "field", "doubled"}, 2, false, true},
      {{"field"}, 2, false, true},
      {{"field", "doubled", "--margin", "abc"}, 2, false, true},
      {{"field", "doubled", "--band", "300:20"}, 2, false, true},
      {{"field", "doubled", "--life-factor", "0"}, 2, false, true},
      {{"field", "doubled", "--margin", "1", "--margin", "2"}, 2, false, true},
      {{"field", "doubled", "--margin", "0x1"}, 2, false, true},
      {{"field", "doubled", "--test-duration", "inf"}, 2, false, true},
      {{"field", "doubled", "--csv"}, 2, false, true},
  };
  const std::string usage = "usage: kolmaren-compare FIELD_DIR TEST_DIR [options]\n";
  for (const Case& c : cases) {
    const ChildResult result = compare_program(c.args);
    SCOPED_TRACE(c.args.front());
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out.starts_with(usage), c.usage_on_stdout);
    EXPECT_EQ(result.err.find(usage) != std::string::npos, c.usage_on_stderr);
  }
  EXPECT_TRUE(compare_program({"--version"}).out.starts_with("kolmaren-compare "));
}

TEST_F(Compare, DrawsBothRunsAndTheMargins) {
  if (!KOLMAREN_COMPARE_DRAWS) GTEST_SKIP() << "built without gnuplot";
  const ChildResult result = compare_program({"field", "doubled", "-o", "picture"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("kolmaren-compare: wrote picture.svg and picture.png\n"), std::string::npos);
  const std::string svg = read_file(dir_->path() / "picture.svg");
  for (const char* text : {"Test doubled against field field: COVERED", "smallest margins: VRS +3.01 dB", "Input PSDs",
                           "Margins, test over field", "required +0.00 dB", "over-test threshold, ERS +6.00 dB",
                           "fatigue b = 6.4", "field field: overall", "test doubled: overall"}) {
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  }
  // Nothing fell short, so nothing is shaded as short.
  EXPECT_EQ(svg.find("short of the requirement"), std::string::npos);
  EXPECT_GT(fs::file_size(dir_->path() / "picture.png"), 10000u);

  // The other way round the test falls short everywhere: the stretch is
  // shaded and the title says where.
  const ChildResult short_of = compare_program({"doubled", "field", "-o", "short.svg"});
  ASSERT_EQ(short_of.status, 1) << short_of.err;
  EXPECT_FALSE(fs::exists(dir_->path() / "short.png"));
  EXPECT_FALSE(fs::exists(dir_->path() / "short.svg.svg"));
  const std::string short_svg = read_file(dir_->path() / "short.svg");
  EXPECT_NE(short_svg.find("short of the requirement"), std::string::npos);
  EXPECT_NE(short_svg.find("NOT COVERED at"), std::string::npos);
}

// The report holds the verdict, both runs' breakpoints, the panels and the
// command line; it may not replace a file of either run.
TEST_F(Compare, WritesOneSelfContainedReport) {
  if (!KOLMAREN_COMPARE_DRAWS) GTEST_SKIP() << "built without gnuplot";
  const ChildResult result = compare_program({"field", "doubled", "--report", "report.html"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("kolmaren-compare: wrote report.html\n"), std::string::npos);
  const std::string html = read_file(dir_->path() / "report.html");
  for (const char* text : {"Test doubled against field field: COVERED", "Field PSD breakpoints", "Test PSD breakpoints",
                           "Smallest margins over the judged rows", "Margins, test over field",
                           "--report report.html</code>", "Made by kolmaren-compare 1."}) {
    EXPECT_NE(html.find(text), std::string::npos) << text;
  }
  std::size_t pictures = 0;
  for (std::size_t at = html.find("<svg"); at != std::string::npos; at = html.find("<svg", at + 1)) ++pictures;
  EXPECT_EQ(pictures, 5u);

  const std::string before = read_file(dir_->path() / "field" / "vrs.txt");
  const ChildResult onto_run = compare_program({"field", "doubled", "--report", "field/vrs.txt"});
  EXPECT_EQ(onto_run.status, 2);
  EXPECT_NE(onto_run.err.find("cannot write field/vrs.txt"), std::string::npos) << onto_run.err;
  EXPECT_EQ(onto_run.out, "");
  EXPECT_EQ(read_file(dir_->path() / "field" / "vrs.txt"), before);
}

// A test twice the field's PSD raises the extreme response by 3.01 dB: with
// an over-test threshold of 2 dB it covers the field yet over-tests it
// everywhere, and the report's verdict box says so rather than a green pass.
TEST_F(Compare, TheReportsVerdictBoxNamesAnOverTest) {
  if (!KOLMAREN_COMPARE_DRAWS) GTEST_SKIP() << "built without gnuplot";
  const ChildResult result = compare_program({"field", "doubled", "--overtest", "2", "--report", "overtest.html"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string html = read_file(dir_->path() / "overtest.html");
  EXPECT_NE(html.find("COVERED, with an over-test: the test&#39;s extreme response exceeds the field&#39;s by more than 2 dB at "),
            std::string::npos);
  EXPECT_EQ(html.find("class=\"verdict good\""), std::string::npos);
  // Within the threshold the box is the plain pass it was.
  const ChildResult within = compare_program({"field", "doubled", "--overtest", "4", "--report", "within.html"});
  ASSERT_EQ(within.status, 0) << within.err;
  const std::string plain = read_file(dir_->path() / "within.html");
  EXPECT_NE(plain.find("class=\"verdict good\">Test doubled against field field: COVERED</div>"), std::string::npos);
}

// The picture's destination is checked before any work: one line, no
// report on standard output, nothing written.
TEST_F(Compare, RefusesAPictureItCannotWriteBeforeComparing) {
  if (!KOLMAREN_COMPARE_DRAWS) GTEST_SKIP() << "built without gnuplot";
  // The suite's folder is shared: a name no other test makes.
  ASSERT_FALSE(fs::exists(dir_->path() / "no_such_folder"));
  fs::create_directories(dir_->path() / "taken.svg");
  const struct {
    const char* name;
    const char* err;
  } cases[] = {{"no_such_folder/page", "kolmaren-compare: cannot write no_such_folder/page.svg: the folder no_such_folder does not exist\n"},
               {"taken", "kolmaren-compare: cannot write taken.svg: it is a directory\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildResult result = compare_program({"field", "doubled", "-o", c.name});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
  }
  EXPECT_FALSE(fs::exists(dir_->path() / "taken.png"));
}

TEST_F(Compare, CommandLineProblemsInOneLine) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"field", "doubled", "--margin", "1", "--margin", "2"}, "option --margin given twice"},
      {{"field", "doubled", "--margin", "0x1"}, "--margin needs a number of dB from -100 to 100, not '0x1'"},
      {{"field", "doubled", "--marg", "1"}, "unknown option --marg"},
      {{"field", "doubled", "--csv", ""}, "--csv needs a file name"},
  };
  for (const auto& [args, message] : cases) {
    const ChildResult result = compare_program(args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "kolmaren-compare: " + message +
                              "\nusage: kolmaren-compare FIELD_DIR TEST_DIR [options]\n"
                              "       kolmaren-compare --mission FILE TEST_DIR [options]\n"
                              "       kolmaren-compare [--mission FILE | FIELD_DIR] --test TEST.toml [options]\n");
  }
}

TEST_F(Compare, TheCsvNeverReplacesAFileOfEitherRun) {
  const std::string field_vrs = read_file(at("field") / "vrs.txt");
  const std::string test_fatigue = read_file(at("doubled") / "random_Q10_b4.txt");
  const std::pair<std::string, std::string> cases[] = {
      {"field/vrs.txt", "cannot write field/vrs.txt: it is field/vrs.txt, which this program reads"},
      {"./doubled/random_Q10_b4.txt",
       "cannot write ./doubled/random_Q10_b4.txt: it is doubled/random_Q10_b4.txt, which this program reads"},
      {"field", "cannot write field: it is a directory"},
      {"absent/margins.csv", "cannot write absent/margins.csv: the folder absent does not exist"},
  };
  for (const auto& [csv, message] : cases) {
    const ChildResult result = compare_program({"field", "doubled", "--csv", csv});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "kolmaren-compare: " + message + "\n");
    EXPECT_EQ(result.out, "");  // refused before any work
  }
  EXPECT_EQ(read_file(at("field") / "vrs.txt"), field_vrs);
  EXPECT_EQ(read_file(at("doubled") / "random_Q10_b4.txt"), test_fatigue);
}

TEST_F(Compare, ACsvThatCannotBeWrittenWhollyLeavesTheEarlierOne) {
  fs::create_directories(at("tables"));
  write_file(at("tables") / "margins.csv", "earlier\n");
  // The table is some 40 kB; the disk takes 4 kB.
  test_support::Child child{.program = KOLMAREN_COMPARE_EXE,
                            .args = {"field", "doubled", "--csv", "tables/margins.csv"},
                            .directory = dir_->path(),
                            .output_path = "/dev/null"};  // a device: no file size limit there
  child.setup = [] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  };
  const ChildResult result = test_support::run_child(child);
  ASSERT_TRUE(result.not_set_up.empty()) << result.not_set_up;
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "kolmaren-compare: cannot write tables/margins.csv: File too large\n");
  EXPECT_EQ(read_file(at("tables") / "margins.csv"), "earlier\n");
  EXPECT_EQ(test_support::listing(at("tables")), std::vector<std::string>{"margins.csv"});
}

TEST_F(Compare, AReportThatCannotBeWrittenIsAFailure) {
  test_support::Child child{.program = KOLMAREN_COMPARE_EXE, .args = {"field", "doubled"}, .directory = dir_->path()};
  child.output_path = "/dev/full";
  const ChildResult result = test_support::run_child(child);
  EXPECT_EQ(result.status, 2);
  // The report is larger than stdio's buffer: the write that failed came
  // before the end, and its reason is not known there any more.
  EXPECT_EQ(result.err, "kolmaren-compare: cannot write to standard output\n");
}


namespace verdict {

namespace fs = std::filesystem;
using test_support::ChildResult;
using test_support::TempDir;

// The NASA GEVS component qualification level and the example field
// environment, whose first breakpoint (10 Hz) lies below the test's (20 Hz).
const std::vector<std::pair<double, double>> GEVS = {{20, 0.026}, {50, 0.16}, {800, 0.16}, {2000, 0.026}};
constexpr double FIELD_SECONDS = 3600.0;
constexpr double TEST_SECONDS = 120.0;

// A slow reference for R: the base-to-mass transmissibility times the log-log
// PSD, integrated segment by segment by Simpson's rule in ln f, each segment
// cut at fn and at multiples of the half-power width around it, in far more
// steps than the integrand needs.
double reference_response(const std::vector<std::pair<double, double>>& psd, double fn, double q) {
  const double zeta = 1.0 / (2.0 * q);
  const auto transmissibility = [&](double f) {
    const double rho = f / fn;
    const double damped = 2.0 * zeta * rho;
    return (1.0 + damped * damped) / ((1.0 - rho * rho) * (1.0 - rho * rho) + damped * damped);
  };
  double sum = 0.0;
  for (std::size_t s = 0; s + 1 < psd.size(); ++s) {
    const auto [f1, l1] = psd[s];
    const auto [f2, l2] = psd[s + 1];
    const double slope = std::log(l2 / l1) / std::log(f2 / f1);
    std::vector<double> cuts = {f1, f2};
    for (int k = -64; k <= 64; ++k) {
      const double cut = fn * (1.0 + k * zeta / 4.0);
      if (cut > f1 && cut < f2) cuts.push_back(cut);
    }
    std::sort(cuts.begin(), cuts.end());
    for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
      constexpr int STEPS = 4000;  // even, for Simpson's rule
      const double a = std::log(cuts[c]);
      const double h = (std::log(cuts[c + 1]) - a) / STEPS;
      double piece = 0.0;
      for (int i = 0; i <= STEPS; ++i) {
        const double f = std::exp(a + i * h);
        const double g = transmissibility(f) * l1 * std::pow(f / f1, slope) * f;
        piece += g * (i == 0 || i == STEPS ? 1.0 : (i % 2 == 1 ? 4.0 : 2.0));
      }
      sum += piece * h / 3.0;
    }
  }
  return std::sqrt(sum);
}

// The fatigue margin (20 / b) log10(D_test / D_field) with D = fn T C_b
// sqrt(pi / 2) R^b: the response ratio in dB and the durations' share.
double fatigue_margin_db(double r_field, double r_test, double b) {
  return 20.0 * std::log10(r_test / r_field) + 20.0 / b * std::log10(TEST_SECONDS / FIELD_SECONDS);
}

// One CSV row's fields.
std::vector<std::string> csv_row(const std::string& csv, const std::string& fn_text) {
  const std::size_t at = csv.find("\n" + fn_text + ",");
  std::vector<std::string> fields;
  if (at == std::string::npos) return fields;
  const std::string line = csv.substr(at + 1, csv.find('\n', at + 1) - at - 1);
  std::size_t start = 0;
  for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
    fields.push_back(line.substr(start, comma - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

// The index of a column by its name in the CSV's header; the fatigue
// columns follow the exponents judged.
std::size_t csv_column(const std::string& csv, const std::string& name) {
  const std::string header = "," + csv.substr(0, csv.find('\n')) + ",";
  const std::size_t at = header.find("," + name + ",");
  EXPECT_NE(at, std::string::npos) << name << " in " << header;
  return static_cast<std::size_t>(std::count(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(at), ','));
}
constexpr double EXACT_TOLERANCE_DB = 0.01;

class GevsOverField : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    const auto field = test_support::read_breakpoints(fs::path(KOLMAREN_SOURCE_DIR) / "examples" / "field.psd");
    for (const int q : {10, 50}) {
      const std::string suffix = std::to_string(q);
      ASSERT_EQ(test_support::make_kolmaren_run(KOLMAREN_EXE, dir_->path() / ("field" + suffix),
                                                {.breakpoints = field, .duration_s = FIELD_SECONDS, .q = double(q),
                                                 .exponents = {4.0, 6.4}}),
                "");
      ASSERT_EQ(test_support::make_kolmaren_run(KOLMAREN_EXE, dir_->path() / ("gevs" + suffix),
                                                {.breakpoints = GEVS, .duration_s = TEST_SECONDS, .q = double(q),
                                                 .exponents = {4.0, 6.4}}),
                "");
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static ChildResult compare(std::vector<std::string> args) {
    return test_support::run_child({.program = KOLMAREN_COMPARE_EXE, .args = std::move(args), .directory = dir_->path()});
  }
  static std::string csv(const std::string& name) { return test_support::read_file(dir_->path() / name); }
  static TempDir* dir_;
};

TempDir* GevsOverField::dir_ = nullptr;

// At the test's first breakpoint the grid sum over-counts the test's
// response and the fatigue margin as printed is positive; the exact one is
// negative. Each case: Q, the row, the exponent's CSV column, the margin the
// exact integral gives to two decimals (as quoted from the independent
// integration that found the fault), the margin the grid gives as printed.
TEST_F(GevsOverField, ExactMarginsAndTheVerdictAtTheFirstBreakpoint) {
  const auto field = test_support::read_breakpoints(fs::path(KOLMAREN_SOURCE_DIR) / "examples" / "field.psd");
  struct Case {
    int q;
    const char* fn_text;
    double exponent;
    const char* column;
    double quoted_exact_db;
  };
  const Case cases[] = {
      {10, "20.000000", 4.0, "fatigue_margin_b4_db", -0.29},
      {50, "20.000000", 4.0, "fatigue_margin_b4_db", -0.63},
      {50, "19.430639", 6.4, "fatigue_margin_b6p4_db", -4.51},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.q) + " " + c.fn_text);
    const std::string q = std::to_string(c.q);
    const double fn = std::stod(c.fn_text);
    const double expected = fatigue_margin_db(reference_response(field, fn, c.q), reference_response(GEVS, fn, c.q),
                                              c.exponent);
    EXPECT_NEAR(expected, c.quoted_exact_db, 0.006);
    // Only this row and this exponent judged: the verdict is theirs.
    const std::string band = std::string(c.fn_text) + ":" + std::to_string(fn + 0.1);
    const std::string exponent = c.exponent == 4.0 ? "4" : "6.4";
    const ChildResult exact = compare(
        {"field" + q, "gevs" + q, "--band", band, "--exponents", exponent, "--csv", "exact" + q + ".csv"});
    EXPECT_EQ(exact.status, 1) << exact.err;
    EXPECT_NE(exact.out.find("Verdict: NOT COVERED at " + std::string(c.fn_text).substr(0, 5) + " Hz"),
              std::string::npos)
        << exact.out;
    const std::string exact_csv = csv("exact" + q + ".csv");
    const std::size_t meets = csv_column(exact_csv, "meets");
    const std::vector<std::string> row = csv_row(exact_csv, c.fn_text);
    ASSERT_GT(row.size(), meets);
    EXPECT_NEAR(std::stod(row[csv_column(exact_csv, c.column)]), expected, EXACT_TOLERANCE_DB);
    EXPECT_EQ(row[meets], "0");

    // As printed the row meets the requirement, but the grid's error bound
    // there could undo the margin: never COVERED.
    const ChildResult printed = compare({"field" + q, "gevs" + q, "--band", band, "--exponents", exponent,
                                         "--as-printed", "--csv", "printed" + q + ".csv"});
    const std::string printed_csv = csv("printed" + q + ".csv");
    const std::vector<std::string> printed_row = csv_row(printed_csv, c.fn_text);
    ASSERT_GT(printed_row.size(), csv_column(printed_csv, "meets"));
    EXPECT_GT(std::stod(printed_row[csv_column(printed_csv, c.column)]), 0.0);
    EXPECT_EQ(printed.status, 1) << printed.out;
    EXPECT_EQ(printed.out.find("Verdict: COVERED"), std::string::npos) << printed.out;
    EXPECT_NE(printed.out.find("Verdict: NOT CONFIRMED"), std::string::npos) << printed.out;
    EXPECT_NE(printed.err.find("not confirmed"), std::string::npos) << printed.err;
  }
}

// The whole band at Q 10 and Q 50: every exact fatigue margin of the b = 4
// column against the slow reference, at a sample of rows across the band,
// below the test's first breakpoint and above 5 kHz included.
TEST_F(GevsOverField, EveryRowAgainstTheSlowReference) {
  const auto field = test_support::read_breakpoints(fs::path(KOLMAREN_SOURCE_DIR) / "examples" / "field.psd");
  for (const int q : {10, 50}) {
    const std::string name = "all" + std::to_string(q) + ".csv";
    const ChildResult run = compare({"field" + std::to_string(q), "gevs" + std::to_string(q), "--csv", name});
    EXPECT_EQ(run.status, 1) << run.err;
    const std::string text = csv(name);
    for (const char* fn_text : {"5.000000", "10.000000", "15.874011", "20.000000", "23.784142", "369.712863",
                                "6639.818520", "9948.487077"}) {
      SCOPED_TRACE(std::to_string(q) + " " + fn_text);
      const double fn = std::stod(fn_text);
      const std::vector<std::string> row = csv_row(text, fn_text);
      const std::size_t b4 = csv_column(text, "fatigue_margin_b4_db");
      ASSERT_GT(row.size(), b4);
      const double expected =
          fatigue_margin_db(reference_response(field, fn, q), reference_response(GEVS, fn, q), 4.0);
      EXPECT_NEAR(std::stod(row[b4]), expected, EXACT_TOLERANCE_DB);
    }
  }
}

}  // namespace verdict
// The page's title stays on the page: ranges short of the requirement are
// listed while they fit in two lines, else counted with their span; no line
// is longer than the page holds.
TEST(PageTitle, ManyShortRangesAreCountedNotCutOff) {
  RunFiles field, test;
  field.files.directory = "flight/x_axis";
  test.files.directory = "qualification";
  struct Case {
    std::size_t ranges;
    bool listed;
  };
  for (const Case& k : {Case{3, true}, Case{8, true}, Case{60, false}}) {
    Comparison c;
    for (std::size_t i = 0; i < k.ranges; ++i) {
      const double low = 10.0 + 15.0 * static_cast<double>(i);
      c.short_of.push_back({low, low + 5.25});
    }
    const std::vector<std::string> lines = page_title(field, test, c);
    ASSERT_FALSE(lines.empty());
    std::string all;
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), 120u) << line;
      all += line + " ";
    }
    EXPECT_NE(all.find("NOT COVERED at"), std::string::npos) << all;
    const std::string last = results::formatted("%.2f", 10.0 + 15.0 * static_cast<double>(k.ranges - 1) + 5.25);
    EXPECT_NE(all.find(last), std::string::npos) << all;  // the last range's end, listed or as the span
    EXPECT_EQ(all.find(std::to_string(k.ranges) + " ranges from 10.00 to " + last) != std::string::npos, !k.listed)
        << all;
  }
}

// A field of kurtosis 6 (--field-kurtosis) against the same test: the
// response margins stay, each fatigue margin falls by (20 / b) log10 of the
// model's damage factor E[V^(b/2)] = Gamma(1 + b/2) (V exponential at
// kurtosis 6: 2 for b = 4), the extreme response margin falls; the summary
// says so; a kurtosis out of the model's range is refused.
TEST_F(Compare, AFieldKurtosisRaisesItsDamageByTheModel) {
  const ChildResult gaussian = compare_program({"field", "doubled", "--csv", "gaussian.csv"});
  const ChildResult bursts = compare_program({"field", "doubled", "--field-kurtosis", "6", "--csv", "bursts.csv"});
  ASSERT_EQ(gaussian.status, 0) << gaussian.err;
  EXPECT_EQ(bursts.status, 1) << bursts.err;
  EXPECT_NE(bursts.out.find("Field non-Gaussian: kurtosis 6 (amplitude-modulated model: fatigue b=4 x2, b=6.4 x7.76)"),
            std::string::npos) << bursts.out;
  const auto columns = [](const std::string& line) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
      items.push_back(line.substr(start, comma - start));
    }
    items.push_back(line.substr(start));
    return items;
  };
  const auto rows = [&](const char* file) {
    std::vector<std::vector<std::string>> table;
    const std::string text = read_file(dir_->path() / file);
    std::size_t start = text.find('\n') + 1;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      table.push_back(columns(text.substr(start, end - start)));
    }
    return table;
  };
  const auto a = rows("gaussian.csv");
  const auto b = rows("bursts.csv");
  ASSERT_EQ(a.size(), 264u);
  ASSERT_EQ(b.size(), a.size());
  const double b4_db = 5.0 * std::log10(2.0);
  const double b64_db = 20.0 / 6.4 * std::log10(std::tgamma(1.0 + 3.2));
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(a[i][0]);
    EXPECT_EQ(a[i][3], b[i][3]);  // vrs_margin_db
    EXPECT_NEAR(std::stod(a[i][8]) - std::stod(b[i][8]), b4_db, TOLERANCE_DB);
    EXPECT_NEAR(std::stod(a[i][10]) - std::stod(b[i][10]), b64_db, TOLERANCE_DB);
    if (!a[i][6].empty() && !b[i][6].empty()) {
      EXPECT_GT(std::stod(a[i][6]), std::stod(b[i][6]));
    }
  }
  for (const char* refused : {"2.5", "21", "many"}) {
    const ChildResult r = compare_program({"field", "doubled", "--field-kurtosis", refused});
    EXPECT_EQ(r.status, 2) << refused;
    EXPECT_NE(r.err.find("--field-kurtosis needs a number from 3 (Gaussian) to 20"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace kolmaren::compare
