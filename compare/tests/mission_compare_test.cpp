// kolmaren-compare --mission on runs the kolmaren program makes and
// missions of breakpoint files and runs: a mission of one phase judges as
// its field run does, the margins against a mission are those of the
// phases' damage summed and extremes enveloped (recomputed here from the
// engine's adaptive integral and the handbook formulas), and a bad mission
// file stops everything with its file, line and key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "spectrum/exact_response.h"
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

const std::vector<std::pair<double, double>> PROFILE = {{20, 0.01}, {80, 0.04}, {350, 0.04}, {2000, 0.007}};
const std::vector<std::pair<double, double>> BUMPED = {{20, 0.01}, {200, 0.01}, {225, 0.2}, {250, 0.01}, {2000, 0.005}};
const std::vector<std::pair<double, double>> QUIET = {{20, 0.002}, {80, 0.006}, {1000, 0.006}, {2000, 0.002}};

std::string psd_text(const std::vector<std::pair<double, double>>& psd) {
  std::string text;
  for (const auto& [f, level] : psd) text += std::to_string(f) + " " + std::to_string(level) + "\n";
  return text;
}

// The fields of one CSV line, a quoted field taken whole with its doubled
// quotes made single.
std::vector<std::string> csv_fields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// The CSV as rows of named columns.
std::vector<std::map<std::string, std::string>> read_csv(const fs::path& file) {
  std::istringstream in(read_file(file));
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> names = csv_fields(line);
  std::vector<std::map<std::string, std::string>> rows;
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = csv_fields(line);
    EXPECT_EQ(fields.size(), names.size()) << line;
    std::map<std::string, std::string> row;
    for (std::size_t i = 0; i < std::min(names.size(), fields.size()); ++i) row[names[i]] = fields[i];
    rows.push_back(row);
  }
  return rows;
}

class MissionCompare : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    test_support::KolmarenRun field;
    field.breakpoints = PROFILE;
    field.exponents = {4.0, 6.4};
    ASSERT_EQ(test_support::make_kolmaren_run(KOLMAREN_EXE, at("field"), field), "");
    test_support::KolmarenRun test = field;
    for (auto& point : test.breakpoints) point.second *= 4.0;
    test.duration_s = 120.0;
    ASSERT_EQ(test_support::make_kolmaren_run(KOLMAREN_EXE, at("test"), test), "");
    write_file(at("bumped.psd"), psd_text(BUMPED));
    write_file(at("quiet.psd"), psd_text(QUIET));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static fs::path at(const std::string& name) { return dir_->path() / name; }
  static ChildResult compare_program(const std::vector<std::string>& args) {
    return test_support::run_child({.program = KOLMAREN_COMPARE_EXE, .args = args, .directory = dir_->path()});
  }
  static TempDir* dir_;
};

TempDir* MissionCompare::dir_ = nullptr;

// A mission of one phase, the field run itself for its own duration, is
// judged as the field run is: the same table, the same CSV, the same status.
TEST_F(MissionCompare, AMissionOfOnePhaseJudgesAsItsFieldRun) {
  write_file(at("one.toml"), "q = 10\nexponents = [4, 6.4]\n[[phase]]\nname = \"field\"\nrun = \"field\"\n"
                             "duration = 60\n");
  const ChildResult mission = compare_program({"--mission", "one.toml", "test", "--csv", "mission.csv"});
  const ChildResult field = compare_program({"field", "test", "--csv", "field.csv"});
  EXPECT_EQ(mission.status, field.status) << mission.err;
  EXPECT_EQ(mission.status, 0) << mission.err;
  EXPECT_EQ(read_file(at("mission.csv")), read_file(at("field.csv")));
  const auto table = [](const std::string& out) { return out.substr(out.find("   fn (Hz)")); };
  EXPECT_EQ(table(mission.out), table(field.out));
}

// Two phases: the margins are those over the sum of their damage and the
// envelope of their extremes, each over its whole exposure.
TEST_F(MissionCompare, MarginsAreOverTheSummedDamageAndTheEnvelopedExtremes) {
  write_file(at("two.toml"),
             "q = 10\nexponents = [4, 8]\n"
             "[[phase]]\nname = \"take-off\"\npsd = \"bumped.psd\"\nduration = 100\noccurrences = 3\n"
             "[[phase]]\nname = \"cruise, long\"\npsd = \"quiet.psd\"\nduration = 3600\n");
  const ChildResult run =
      compare_program({"--mission", "two.toml", "test", "--csv", "two.csv", "--phases-csv", "shares.csv"});
  // Four times the PSD for 120 s covers, least at the take-off's bump.
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("fatigue b=4 at 226.27 Hz: take-off 91.7 %, cruise, long 8.3 %\n"), std::string::npos)
      << run.out;

  const auto level = [](const std::vector<std::pair<double, double>>& psd) {
    std::vector<spectrum::PsdBreakpoint> points;
    for (const auto& [f, l] : psd) points.push_back({f, l});
    return spectrum::LogLogPsd(points);
  };
  const spectrum::LogLogPsd takeoff = level(BUMPED), cruise = level(QUIET), test = level(PROFILE);
  const double zeta = 0.05;
  const auto r = [zeta](const spectrum::LogLogPsd& psd, double fn) {
    return std::sqrt(spectrum::exact_response_squared(psd, fn, zeta));
  };
  // x = fn T C_b sqrt(pi/2) R^b, with C_4 = 8 and C_8 = 2^4 Gamma(5) = 384.
  const auto damage = [](double fn, double seconds, double b, double response) {
    return fn * seconds * (b == 4.0 ? 8.0 : 384.0) * std::sqrt(std::numbers::pi / 2.0) * std::pow(response, b);
  };
  const auto peak = [](double response, double fn, double seconds) {
    return response * std::sqrt(2.0 * std::log(fn * seconds));
  };
  const auto rows = read_csv(at("two.csv"));
  ASSERT_EQ(rows.size(), 264u);
  for (std::size_t i = 0; i < rows.size(); i += 9) {
    const double fn = std::stod(rows[i].at("fn_hz"));
    const double ra = r(takeoff, fn), rb = r(cruise, fn), rt = 2.0 * r(test, fn);  // 4 x PSD
    const double field_peak = std::max(peak(ra, fn, 300), peak(rb, fn, 3600));
    EXPECT_NEAR(std::stod(rows[i].at("ers_margin_db")), 20.0 * std::log10(peak(rt, fn, 120) / field_peak), 1e-3)
        << fn;
    EXPECT_NEAR(std::stod(rows[i].at("vrs_margin_db")), 20.0 * std::log10(rt / std::max(ra, rb)), 1e-3) << fn;
    for (const double b : {4.0, 8.0}) {
      const double field = damage(fn, 300, b, ra) + damage(fn, 3600, b, rb);
      const std::string column = b == 4.0 ? "fatigue_margin_b4_db" : "fatigue_margin_b8_db";
      EXPECT_NEAR(std::stod(rows[i].at(column)), 20.0 / b * std::log10(damage(fn, 120, b, rt) / field), 1e-3)
          << fn << " b " << b;
    }
  }
  // Every phase at every row; the shares of each exponent add up to one.
  const auto shares = read_csv(at("shares.csv"));
  ASSERT_EQ(shares.size(), 2 * 264u);
  for (std::size_t i = 0; i < shares.size(); i += 2) {
    EXPECT_EQ(shares[i].at("phase"), "take-off");
    EXPECT_EQ(shares[i + 1].at("phase"), "cruise, long");
    EXPECT_EQ(shares[i].at("fn_hz"), rows[i / 2].at("fn_hz"));
    for (const char* column : {"damage_share_b4", "damage_share_b8"}) {
      EXPECT_NEAR(std::stod(shares[i].at(column)) + std::stod(shares[i + 1].at(column)), 1.0, 1e-9);
    }
  }
}

// A bad mission file: one line naming the file, the line and the key; no
// table, no file written.
// The mission's page adds each phase's share of the damage, one colour per
// phase and one dash per exponent.
TEST_F(MissionCompare, ThePageShowsEachPhasesShareOfTheDamage) {
  write_file(at("page.toml"),
             "q = 10\nexponents = [4, 8]\n"
             "[[phase]]\nname = \"take-off\"\npsd = \"bumped.psd\"\nduration = 100\noccurrences = 3\n"
             "[[phase]]\nname = \"cruise, long\"\npsd = \"quiet.psd\"\nduration = 3600\n");
  const ChildResult run = compare_program({"--mission", "page.toml", "test", "-o", "mission.svg"});
  if (run.err.find("this build cannot draw") != std::string::npos) GTEST_SKIP() << "built without gnuplot";
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string svg = test_support::read_file(at("mission.svg"));
  for (const char* text : {"Each phase's share of the mission's damage", "Share of the damage (%)", "take-off",
                           "cruise, long", "b = 8"}) {
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  }
}

// The overall RMS of a log-log breakpoint table: each segment's area in
// closed form, L0 f0 ((f1/f0)^(a+1) - 1) / (a + 1) with a its slope.
double loglog_rms(const std::vector<std::pair<double, double>>& psd, double factor) {
  double area = 0;
  for (std::size_t i = 0; i + 1 < psd.size(); ++i) {
    const auto [f0, l0] = psd[i];
    const auto [f1, l1] = psd[i + 1];
    const double a = std::log(l1 / l0) / std::log(f1 / f0);
    area += std::fabs(a + 1) < 1e-12 ? l0 * f0 * std::log(f1 / f0) : l0 * f0 * (std::pow(f1 / f0, a + 1) - 1) / (a + 1);
  }
  return std::sqrt(factor * area);
}

// The report of a mission names its phases where a field run's inputs
// would stand: each phase's source, duration, occurrences, exposure in hours,
// statistic and the GRMS of its combined environment; a phase of three runs
// at p95/50 (the profile at 1, 2 and 1/2 times its level: levels of 0 and
// +-3.01 dB, so the combined level is the profile's times 2^k) shows that
// combined level, and the console summary it holds has the phase lines.
TEST_F(MissionCompare, TheReportNamesThePhasesAndTheirCombinedLevels) {
  for (const auto& [name, factor] : {std::pair{"loud", 2.0}, std::pair{"soft", 0.5}}) {
    test_support::KolmarenRun run;
    run.breakpoints = PROFILE;
    for (auto& point : run.breakpoints) point.second *= factor;
    run.exponents = {4.0, 6.4};
    ASSERT_EQ(test_support::make_kolmaren_run(KOLMAREN_EXE, at(name), run), "");
  }
  write_file(at("phases.toml"),
             "q = 10\nexponents = [4, 6.4]\n"
             "[[phase]]\nname = \"take-off\"\npsd = \"bumped.psd\"\nduration = 600\noccurrences = 2\n"
             "[[phase]]\nname = \"cruise\"\npsd = \"quiet.psd\"\nduration = 21600000\n"
             "[[phase]]\nname = \"road\"\nruns = [\"field\", \"loud\", \"soft\"]\nstatistic = \"p95/50\"\n"
             "duration = 3600\noccurrences = 10\n");
  const ChildResult run = compare_program({"--mission", "phases.toml", "test", "--report", "phases.html"});
  ASSERT_TRUE(run.status == 0 || run.status == 1) << run.err;
  const std::string html = read_file(at("phases.html"));
  const double k = 1.9380;  // one-sided tolerance factor, n = 3, 95 % coverage, 50 % confidence (tables)
  char combined[32];
  std::snprintf(combined, sizeof combined, "%.4g", loglog_rms(PROFILE, std::pow(2.0, k)));
  char bumped[32];
  std::snprintf(bumped, sizeof bumped, "%.4g", loglog_rms(BUMPED, 1.0));
  const auto row = [](std::vector<std::string> cells) {
    std::string text;
    for (const std::string& cell : cells) text += "<td>" + cell + "</td>";
    return text;
  };
  EXPECT_NE(html.find("The mission&#39;s phases"), std::string::npos) << html.substr(0, 2000);
  EXPECT_NE(html.find(row({"take-off", "bumped.psd", "10 min", "2", "0.3333 h", "one measurement", bumped})),
            std::string::npos);
  EXPECT_NE(html.find(row({"cruise", "quiet.psd", "6000 h", "1", "6000 h", "one measurement"})), std::string::npos);
  EXPECT_NE(html.find(row({"road", "3 runs (p95/50) field, loud, soft", "60 min", "10", "10 h",
                           "p95/50 of 3 measurements (k = 1.94)", combined})),
            std::string::npos)
      << combined;
  // No vrs.out of the mission's: the only one named is the test's.
  EXPECT_EQ(html.find("(vrs.out)"), html.rfind("(vrs.out)"));
  EXPECT_EQ(html.find("Field PSD breakpoints"), std::string::npos);
  // The console summary it holds is the mission's, with its phase lines.
  EXPECT_NE(html.find("6010 h of exposure in all"), std::string::npos);
  EXPECT_NE(html.find("road      60 min x 10, " + std::string(combined) + " GRMS combined"), std::string::npos);
  EXPECT_NE(html.find("Where the margins are smallest, what each phase gives"), std::string::npos);
}

TEST_F(MissionCompare, ABadMissionFileStopsBeforeAnythingIsJudged) {
  write_file(at("bad.toml"), "q = 10\n[[phase]]\nname = \"climb\"\npsd = \"bumped.psd\"\nduration = -5\n");
  const ChildResult run = compare_program({"--mission", "bad.toml", "test", "--csv", "bad.csv"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.rfind("kolmaren-compare: bad.toml line 5: phase[1].duration: ", 0), 0u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_FALSE(fs::exists(at("bad.csv")));
}

TEST_F(MissionCompare, TheCommandLineSaysWhatDoesNotGoWithAMission) {
  write_file(at("ok.toml"), "q = 10\n[[phase]]\nname = \"a\"\npsd = \"quiet.psd\"\nduration = 60\n");
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--mission", "ok.toml"}, "needs a test directory"},
      {{"--mission", "ok.toml", "field", "test"}, "one directory, the test's"},
      {{"--mission", "ok.toml", "test", "--field-duration", "60"}, "--field-duration does not go with --mission"},
      {{"--mission", "ok.toml", "test", "--q", "10"}, "--q does not go with --mission"},
      {{"--mission", "ok.toml", "test", "--as-printed"}, "--as-printed does not go with --mission"},
      {{"field", "test", "--phases-csv", "p.csv"}, "--phases-csv needs --mission"},
  };
  for (const auto& c : cases) {
    const ChildResult run = compare_program(c.args);
    EXPECT_EQ(run.status, 2) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace kolmaren::compare
