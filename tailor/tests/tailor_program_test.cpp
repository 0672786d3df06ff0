// kolmaren-tailor end to end: field runs made by the kolmaren program in a
// temporary directory, tailored, and the test's files read back.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <regex>
#include <string>
#include <vector>

#include "results/two_columns.h"
#include "tailor/run_analysis.h"
#include "tailor/test_profile.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::tailor {
namespace {

namespace fs = std::filesystem;
using test_support::ChildResult;
using test_support::read_file;
using test_support::TempDir;

ChildResult run_program(const std::string& program, const std::vector<std::string>& args,
                        const fs::path& dir, const std::string& input = {}) {
  test_support::Child child{program, args, dir, input};
  // A hang fails the test; a tailoring that searches for the shortest
  // duration under the over-test limit takes some 15 s, and under the
  // sanitizers on a loaded machine minutes.
  child.limit = std::chrono::seconds(480);
  return test_support::run_child(child);
}

constexpr int EXPONENT_4 = 1;    // kolmaren's menu answers
constexpr int EXPONENT_6P4 = 2;

struct FieldSpec {
  std::vector<Breakpoint> psd;
  double duration_s = 3600.0;
  std::vector<int> exponents{EXPONENT_4};
  double damping = 0.05;
};

// A field run: kolmaren in `dir`, once per exponent, the PSD typed in.
void make_field(const fs::path& dir, const FieldSpec& field) {
  fs::create_directories(dir);
  for (int choice : field.exponents) {
    std::string answers = "1\n" + std::to_string(field.psd.size()) + "\n";
    char line[128];
    for (const Breakpoint& bp : field.psd) {
      std::snprintf(line, sizeof line, "%.17g %.17g\n", bp.freq_hz, bp.level);
      answers += line;
    }
    std::snprintf(line, sizeof line, "%.17g\n%d\n1\n%.17g\n", field.duration_s, choice, field.damping);
    answers += line;
    const ChildResult run = run_program(KOLMAREN_BINARY, {}, dir, answers);
    ASSERT_EQ(run.status, 0) << run.err;
  }
}

ChildResult tailor(const fs::path& where, const std::vector<std::string>& args) {
  return run_program(KOLMAREN_TAILOR_BINARY, args, where);
}

// These fields of an hour compressed into minutes raise the test's extreme
// response past the default over-test limit of 6 dB, which has tests of
// its own; a limit of 40 dB leaves the tests that call this to what they test.
const std::vector<std::string> WIDE_OVERTEST_LIMIT = {"--overtest", "40"};

ChildResult compressed(const fs::path& where, std::vector<std::string> args) {
  args.insert(args.end(), WIDE_OVERTEST_LIMIT.begin(), WIDE_OVERTEST_LIMIT.end());
  return tailor(where, args);
}

std::vector<Breakpoint> read_profile(const fs::path& file) {
  const results::TwoColumnFile columns = results::read_two_columns(file, file.string());
  std::vector<Breakpoint> profile;
  if (!columns.columns) return profile;
  for (const results::ColumnLine& line : columns.columns->lines) profile.push_back({line.x, line.y});
  return profile;
}

double db(double ratio) { return 10.0 * std::log10(ratio); }

const std::vector<Breakpoint> FLAT = {{20.0, 0.04}, {2000.0, 0.04}};
const std::vector<Breakpoint> STRAIGHT_LINES = {{20, 0.01}, {80, 0.04}, {350, 0.04}, {2000, 0.007}};
// Field-like: a low floor with three resonant peaks.
const std::vector<Breakpoint> PEAKS = {{10, 0.002}, {40, 0.004},  {55, 0.06},  {70, 0.004},
                                       {200, 0.008}, {250, 0.08}, {320, 0.008}, {900, 0.01},
                                       {1000, 0.05}, {1100, 0.01}, {2000, 0.002}};

TEST(TailorProgram, FlatFieldCompressedIntoAShortTestRisesByTheTimeRatio) {
  // 3600 s into 120 s: (3600 / 120)^(2 / b) in PSD, 7.39 dB for b = 4 and
  // 4.61 dB for b = 6.4, away from the band edges.
  // A field run for a minute and given its hour by --field-duration counts
  // as the hour.
  const struct {
    int exponent;
    double run_s;
    std::vector<std::string> field_duration;
    double expected_db;
  } rows[] = {{EXPONENT_4, 3600.0, {}, 7.39},
              {EXPONENT_6P4, 3600.0, {}, 4.61},
              {EXPONENT_4, 60.0, {"--field-duration", "3600"}, 7.39}};
  for (const auto& row : rows) {
    const TempDir dir;
    make_field(dir.path() / "field", {FLAT, row.run_s, {row.exponent}});
    std::vector<std::string> args = {"field", "--duration", "120", "--out-dir", "test"};
    args.insert(args.end(), row.field_duration.begin(), row.field_duration.end());
    const ChildResult run = compressed(dir.path(), args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Breakpoint> test = read_profile(dir.path() / "test" / "test.psd");
    ASSERT_GE(test.size(), 2u);
    for (double f : {60.0, 200.0, 600.0, 1500.0})
      EXPECT_NEAR(row.expected_db, db(profile_level(test, f) / 0.04), 0.05)
          << "exponent answer " << row.exponent << " at " << f << " Hz\n" << run.out;
  }
}

// --units si: the test's files are the G run's byte for byte; the summary's
// breakpoint levels are the file's times 9.80665² (to five digits) and the
// overall accelerations the G summary's times 9.80665 (to its three
// decimals), in m/s² RMS.
TEST(TailorProgram, SiUnitsChangeTheSummaryAndNotTheFiles) {
  const TempDir dir;
  make_field(dir.path() / "field", {STRAIGHT_LINES, 600.0, {EXPONENT_4}});
  const ChildResult g = tailor(dir.path(), {"field", "--duration", "60", "--out-dir", "g"});
  const ChildResult si = tailor(dir.path(), {"field", "--duration", "60", "--out-dir", "si", "--units", "si"});
  ASSERT_EQ(g.status, 0) << g.err;
  ASSERT_EQ(si.status, 0) << si.err;
  for (const char* file : {"test.psd", "vrs.txt", "a.psd"}) {
    EXPECT_EQ(test_support::read_file(dir.path() / "g" / file), test_support::read_file(dir.path() / "si" / file)) << file;
  }
  const std::vector<Breakpoint> profile = read_profile(dir.path() / "g" / "test.psd");
  ASSERT_GE(profile.size(), 2u);
  std::istringstream lines(si.out.substr(si.out.find("PSD (m2/s4/Hz)")));
  std::string line;
  std::getline(lines, line);
  for (const Breakpoint& bp : profile) {
    ASSERT_TRUE(std::getline(lines, line)) << si.out;
    double f = 0, level = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf", &f, &level), 2) << line;
    EXPECT_NEAR(f, bp.freq_hz, 1e-9 * bp.freq_hz);
    EXPECT_NEAR(level, bp.level * 9.80665 * 9.80665, 1e-4 * level) << line;
  }
  const auto after = [](const std::string& out, const std::string& label) {
    const std::size_t at = out.find(label);
    EXPECT_NE(at, std::string::npos) << label << " in\n" << out;
    return at == std::string::npos ? 0.0 : std::stod(out.substr(at + label.size()));
  };
  const double overall = after(g.out, " Overall acceleration ");
  EXPECT_NEAR(after(si.out, " Overall acceleration "), overall * 9.80665, 0.0005 * 9.80665 + 0.0005);
  EXPECT_NE(si.out.find(" m/s² RMS\n"), std::string::npos) << si.out;
  EXPECT_EQ(si.out.find("GRMS"), std::string::npos) << si.out;
}

// The cells of the report's table whose caption starts with `caption`, row by row.
std::vector<std::vector<std::string>> report_table(const std::string& html, const std::string& caption) {
  std::vector<std::vector<std::string>> rows;
  const std::size_t at = html.find("<caption>" + caption);
  if (at == std::string::npos) return rows;
  const std::string table = html.substr(at, html.find("</table>", at) - at);
  const std::regex row("<tr>(.*?)</tr>"), cell("<td>(.*?)</td>");
  for (auto r = std::sregex_iterator(table.begin(), table.end(), row); r != std::sregex_iterator(); ++r) {
    const std::string text = (*r)[1];
    std::vector<std::string> cells;
    for (auto c = std::sregex_iterator(text.begin(), text.end(), cell); c != std::sregex_iterator(); ++c) cells.push_back((*c)[1]);
    if (!cells.empty()) rows.push_back(cells);
  }
  return rows;
}

// --units si in the report: each breakpoint level the G report's times
// 9.80665² and the overall acceleration its times 9.80665, in m/s², and no
// G left in its tables or pictures.
TEST(TailorProgram, SiUnitsInTheReportAreTheGValuesTimesTheirFactors) {
  constexpr double M_PER_S2_PER_G = 9.80665;
  const TempDir dir;
  make_field(dir.path() / "field", {STRAIGHT_LINES, 600.0, {EXPONENT_4}});
  const ChildResult g = tailor(dir.path(), {"field", "--duration", "60", "--out-dir", "g", "--report", "g.html"});
  const ChildResult si =
      tailor(dir.path(), {"field", "--duration", "60", "--out-dir", "si", "--units", "si", "--report", "si.html"});
  ASSERT_EQ(g.status, 0) << g.err;
  ASSERT_EQ(si.status, 0) << si.err;
  const std::string g_html = test_support::read_file(dir.path() / "g.html");
  const std::string si_html = test_support::read_file(dir.path() / "si.html");
  const auto g_levels = report_table(g_html, "field field: PSD breakpoints");
  const auto si_levels = report_table(si_html, "field field: PSD breakpoints");
  ASSERT_EQ(g_levels.size(), STRAIGHT_LINES.size());
  ASSERT_EQ(si_levels.size(), g_levels.size());
  for (std::size_t i = 0; i < g_levels.size(); ++i) {
    EXPECT_EQ(si_levels[i][0], g_levels[i][0]);
    // Both printed to six digits.
    EXPECT_NEAR(std::stod(si_levels[i][1]), std::stod(g_levels[i][1]) * M_PER_S2_PER_G * M_PER_S2_PER_G,
                1e-5 * std::stod(si_levels[i][1]));
  }
  EXPECT_NE(si_html.find("<th>level ((m/s²)²/Hz)</th>"), std::string::npos);
  const auto overall = [](const std::string& html) {
    for (const auto& row : report_table(html, "field field")) {
      if (row[0] == "overall acceleration") return row[1];
    }
    return std::string();
  };
  const std::string g_overall = overall(g_html), si_overall = overall(si_html);
  EXPECT_NE(si_overall.find(" m/s² RMS"), std::string::npos) << si_overall;
  // The G value to three decimals, the SI one to four digits.
  EXPECT_NEAR(std::stod(si_overall), std::stod(g_overall) * M_PER_S2_PER_G, 0.0005 * M_PER_S2_PER_G + 0.005 * 1.0);
  EXPECT_EQ(si_html.find("GRMS"), std::string::npos);
  EXPECT_EQ(si_html.find("G²/Hz"), std::string::npos);
}

TEST(TailorProgram, StraightLineFieldOfTheSameDurationGivesItsOwnBreakpoints) {
  // Published profiles as fields: the general minimum integrity shape and
  // the GEVS qualification level.
  const std::vector<Breakpoint> gevs = {{20, 0.026}, {50, 0.16}, {800, 0.16}, {2000, 0.026}};
  for (const std::vector<Breakpoint>& field : {STRAIGHT_LINES, gevs}) {
    const TempDir dir;
    make_field(dir.path() / "field", {field, 60.0});
    const ChildResult run = tailor(dir.path(), {"field", "--duration", "60", "--out-dir", "test"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Breakpoint> test = read_profile(dir.path() / "test" / "test.psd");
    ASSERT_EQ(test.size(), field.size()) << run.out;
    for (size_t i = 0; i < test.size(); ++i) {
      EXPECT_EQ(field[i].freq_hz, test[i].freq_hz);
      EXPECT_NEAR(0.0, db(test[i].level / field[i].level), 0.05) << test[i].freq_hz << " Hz";
    }
  }
}

TEST(TailorProgram, TestRunIsByteForByteWhatKolmarenWritesForTheBreakpointFile) {
  const TempDir dir;
  make_field(dir.path() / "field", {PEAKS, 3600.0, {EXPONENT_4, EXPONENT_6P4}});
  const ChildResult run = compressed(dir.path(), {"field", "--duration", "120", "--out-dir", "test"});
  ASSERT_EQ(run.status, 0) << run.err;
  // kolmaren on the breakpoint file, with the same duration, exponents and Q.
  const fs::path again = dir.path() / "again";
  fs::create_directories(again);
  fs::copy_file(dir.path() / "test" / "test.psd", again / "test.psd");
  for (int choice : {EXPONENT_4, EXPONENT_6P4}) {
    const std::string answers = "2\ntest.psd\n120\n" + std::to_string(choice) + "\n2\n10\n";
    ASSERT_EQ(run_program(KOLMAREN_BINARY, {}, again, answers).status, 0);
  }
  int files = 0;
  for (const auto& entry : fs::directory_iterator(again)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(read_file(entry.path()), read_file(dir.path() / "test" / name)) << name;
    ++files;
  }
  EXPECT_EQ(files, 10);  // test.psd, seven fixed names, two fatigue files
  EXPECT_EQ(files, std::distance(fs::directory_iterator(dir.path() / "test"), fs::directory_iterator()));
}

TEST(TailorProgram, TailoredTestPassesKolmarenCompareAtTheRequestedMargin) {
  // Two fields of other spectra and durations, both exponents, a margin and
  // a life factor; kolmaren-compare judges the test against each field over
  // the band the test was tailored for. Rows: compressed into a shorter
  // time, and stretched over a longer one, where the response spectrum
  // rather than the fatigue decides.
  // Each row: the fatigue margins the summary must state as required, by
  // hand: margin + (20 / b) log10 L (1.5 + 5 log10 2 = 3.01 at b 4,
  // 1.5 + 3.125 log10 2 = 2.44 at 6.4); and, where the fatigue drives the
  // test, a life factor four times larger (3 dB more at b 4) that
  // kolmaren-compare must find the test short of.
  const struct {
    const char* duration;
    std::vector<std::string> requirement;
    std::vector<std::string> required_lines;
    std::vector<std::string> more_lives;
  } rows[] = {
      {"300",
       {"--margin", "1.5", "--life-factor", "2"},
       {"exponent 4: ", "(required +3.01 dB)\n", "exponent 6.4: ", "(required +2.44 dB)\n"},
       {"--margin", "1.5", "--life-factor", "8"}},
      {"7200", {"--margin", "1"}, {"exponent 4: ", "(required +1.00 dB)\n"}, {}},
  };
  const TempDir dir;
  make_field(dir.path() / "flight", {PEAKS, 3600.0, {EXPONENT_4, EXPONENT_6P4}});
  make_field(dir.path() / "road", {STRAIGHT_LINES, 600.0, {EXPONENT_4, EXPONENT_6P4}});
  for (const auto& row : rows) {
    std::vector<std::string> args = {"flight", "road", "--duration", row.duration, "--out-dir", "test"};
    args.insert(args.end(), row.requirement.begin(), row.requirement.end());
    const ChildResult run = compressed(dir.path(), args);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* field : {"flight", "road"}) {
      std::vector<std::string> compare = {field, "test", "--band", "10:2000"};
      compare.insert(compare.end(), row.requirement.begin(), row.requirement.end());
      const ChildResult judged = run_program(KOLMAREN_COMPARE_BINARY, compare, dir.path());
      EXPECT_EQ(judged.status, 0) << field << " for " << row.duration << " s\n"
                                  << judged.out.substr(0, 2000) << judged.err;
    }
    for (std::size_t i = 0; i + 1 < row.required_lines.size(); i += 2) {
      const std::size_t line = run.out.find(" Smallest fatigue margin, " + row.required_lines[i]);
      ASSERT_NE(line, std::string::npos) << run.out;
      EXPECT_EQ(run.out.substr(run.out.find('(', line), row.required_lines[i + 1].size()), row.required_lines[i + 1])
          << run.out;
    }
    if (row.more_lives.empty()) continue;
    std::vector<std::string> compare = {"flight", "test", "--band", "10:2000"};
    compare.insert(compare.end(), row.more_lives.begin(), row.more_lives.end());
    const ChildResult short_of = run_program(KOLMAREN_COMPARE_BINARY, compare, dir.path());
    EXPECT_EQ(short_of.status, 1) << short_of.out.substr(0, 2000) << short_of.err;
    EXPECT_NE(short_of.out.find("NOT COVERED"), std::string::npos) << short_of.out.substr(0, 2000);
  }
}

// A level by name sets the margin and the duration per axis (acceptance: the
// expected level for 60 s); kolmaren-compare at the same level finds the
// test covered and at qualification (3 dB more) short. --margin and
// --duration beside it take their place and are said to; the test's folder
// names the level as the summary does.
TEST(TailorProgram, ALevelSetsMarginAndDurationAndTravelsWithTheTest) {
  const TempDir dir;
  make_field(dir.path() / "flight", {PEAKS, 3600.0, {EXPONENT_4}});
  const ChildResult accepted = compressed(dir.path(), {"flight", "--level", "acceptance", "--out-dir", "acc"});
  ASSERT_EQ(accepted.status, 0) << accepted.err << accepted.out;
  EXPECT_NE(accepted.out.find("a 60 s test"), std::string::npos) << accepted.out;
  EXPECT_NE(accepted.out.find("(required +0.00 dB)"), std::string::npos) << accepted.out;
  const std::string level_line =
      " Test level: acceptance level (NASA-STD-7001A): the maximum expected level +0 dB, 60 s per axis\n";
  EXPECT_NE(accepted.out.find(level_line), std::string::npos) << accepted.out;
  EXPECT_EQ(read_file(dir.path() / "acc" / "test_level.txt"), level_line + "\n");
  const struct {
    std::vector<std::string> level;
    int status;
    const char* says;
  } judged[] = {{{"--level", "acceptance"}, 0, "Test level: acceptance level"},
                {{"--level", "qualification"}, 1, "Test level: qualification level"},
                {{"--level", "qualification", "--margin", "0"}, 0, "; --margin 0 dB takes its margin's place"}};
  for (const auto& j : judged) {
    SCOPED_TRACE(j.says);
    std::vector<std::string> args = {"flight", "acc", "--band", "10:2000"};
    args.insert(args.end(), j.level.begin(), j.level.end());
    const ChildResult c = run_program(KOLMAREN_COMPARE_BINARY, args, dir.path());
    EXPECT_EQ(c.status, j.status) << c.out.substr(0, 2000) << c.err;
    EXPECT_NE(c.out.find(j.says), std::string::npos) << c.out.substr(0, 2000);
  }
  const ChildResult given =
      compressed(dir.path(), {"flight", "--level", "qualification", "--duration", "300", "--out-dir", "q"});
  ASSERT_EQ(given.status, 0) << given.err << given.out;
  EXPECT_NE(given.out.find("a 5 min test"), std::string::npos) << given.out;
  EXPECT_NE(given.out.find("(required +3.00 dB)"), std::string::npos) << given.out;
  EXPECT_EQ(given.out.find("takes the level's margin's place"), std::string::npos) << given.out;
  EXPECT_NE(given.out.find("--duration 300 s takes the level's duration's place"), std::string::npos) << given.out;
}

// The RMS of a PSD given at log-spaced frequencies from the written
// breakpoints, log-log between them, weighted by (386 / (2 pi f)^p)^2: p 1
// the velocity in in/s, p 2 the displacement in inches; by the trapezoid
// rule on a fine grid, not by the program's segment formulas.
double rms_by_trapezoid(const std::vector<Breakpoint>& profile, int power) {
  constexpr int STEPS = 200000;
  const double lo = std::log(profile.front().freq_hz);
  const double hi = std::log(profile.back().freq_hz);
  auto weighted = [&](double f) {
    std::size_t s = 0;
    while (s + 2 < profile.size() && f > profile[s + 1].freq_hz) ++s;
    const double t = std::log(f / profile[s].freq_hz) / std::log(profile[s + 1].freq_hz / profile[s].freq_hz);
    const double level = profile[s].level * std::pow(profile[s + 1].level / profile[s].level, t);
    const double gain = 386.0 / std::pow(2.0 * std::acos(-1.0) * f, power);
    return level * gain * gain * f;  // d(ln f) = df / f
  };
  double sum = 0.0;
  for (int i = 0; i <= STEPS; ++i) {
    const double w = (i == 0 || i == STEPS) ? 0.5 : 1.0;
    sum += w * weighted(std::exp(lo + (hi - lo) * i / STEPS));
  }
  return std::sqrt(sum * (hi - lo) / STEPS);
}

// Every tailored test says what a shaker must deliver for it: the
// three-sigma velocity, the displacement peak to peak and the force per
// kilogram, recomputed here from the written profile.
TEST(TailorProgram, TheShakersVelocityDisplacementAndForcePerKilogramAreThoseOfTheProfile) {
  const TempDir dir;
  make_field(dir.path() / "flight", {PEAKS, 3600.0, {EXPONENT_4}});
  const ChildResult run = compressed(dir.path(), {"flight", "--duration", "300", "--out-dir", "test"});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  const std::size_t at = run.out.find(" For the shaker: ");
  ASSERT_NE(at, std::string::npos) << run.out;
  double velocity = 0.0, stroke = 0.0, force = 0.0;
  ASSERT_EQ(std::sscanf(run.out.c_str() + at,
                        " For the shaker: velocity %lf m/s (three sigma), displacement %lf mm peak to peak (six "
                        "sigma), force %lf N RMS per kilogram moved",
                        &velocity, &stroke, &force),
            3)
      << run.out.substr(at, 200);
  const std::vector<Breakpoint> profile = read_profile(dir.path() / "test" / "test.psd");
  ASSERT_GE(profile.size(), 2u);
  double area = 0.0;  // G^2, the trapezoid in ln f again with no weight
  {
    const int steps = 200000;
    const double lo = std::log(profile.front().freq_hz), hi = std::log(profile.back().freq_hz);
    for (int i = 0; i <= steps; ++i) {
      const double f = std::exp(lo + (hi - lo) * i / steps);
      std::size_t s = 0;
      while (s + 2 < profile.size() && f > profile[s + 1].freq_hz) ++s;
      const double t = std::log(f / profile[s].freq_hz) / std::log(profile[s + 1].freq_hz / profile[s].freq_hz);
      area += ((i == 0 || i == steps) ? 0.5 : 1.0) * profile[s].level * std::pow(profile[s + 1].level / profile[s].level, t) * f;
    }
    area *= (hi - lo) / steps;
  }
  // Printed to 3, 2 and 2 decimals: within half a unit of the last and 0.1 %.
  EXPECT_NEAR(velocity, 3.0 * rms_by_trapezoid(profile, 1) * 0.0254, 0.0005 + 1e-3 * velocity);
  EXPECT_NEAR(stroke, 6.0 * rms_by_trapezoid(profile, 2) * 25.4, 0.005 + 1e-3 * stroke);
  EXPECT_NEAR(force, std::sqrt(area) * 386.0 * 0.0254, 0.005 + 1e-3 * force);
}

// A field of steep peaks tailored into a short test: every slope of the
// written profile, read from test.psd, within the limit (24 dB/octave by
// default), the limit's cost in GRMS stated, and the test still covered by
// kolmaren-compare.
TEST(TailorProgram, SlopesStayWithinTheLimitAndItsCostIsSaid) {
  const TempDir dir;
  make_field(dir.path() / "flight", {PEAKS, 3600.0, {EXPONENT_4}});
  const struct {
    std::vector<std::string> option;
    double limit;
  } cases[] = {{{}, 24.0}, {{"--max-slope", "9"}, 9.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    std::vector<std::string> args = {"flight", "--duration", "300", "--out-dir", "test"};
    args.insert(args.end(), c.option.begin(), c.option.end());
    const ChildResult run = compressed(dir.path(), args);
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    const std::vector<Breakpoint> profile = read_profile(dir.path() / "test" / "test.psd");
    ASSERT_GE(profile.size(), 2u);
    double steepest = 0.0;
    for (std::size_t i = 0; i + 1 < profile.size(); ++i) {
      const double db_per_octave = db(profile[i + 1].level / profile[i].level) /
                                   std::log2(profile[i + 1].freq_hz / profile[i].freq_hz);
      steepest = std::max(steepest, std::abs(db_per_octave));
    }
    EXPECT_LE(steepest, c.limit) << run.out;
    char said[64];
    std::snprintf(said, sizeof said, " The slope limit of %g dB/octave costs ", c.limit);
    EXPECT_NE(run.out.find(said), std::string::npos) << run.out;
    const ChildResult judged = run_program(KOLMAREN_COMPARE_BINARY, {"flight", "test", "--band", "10:2000"}, dir.path());
    EXPECT_EQ(judged.status, 0) << judged.out.substr(0, 2000) << judged.err;
  }
  EXPECT_NE(tailor(dir.path(), {"flight", "--duration", "300", "--max-slope", "0.5"}).err.find("--max-slope"),
            std::string::npos);
}

TEST(TailorProgram, FieldsThatCannotBeTailoredTogetherAreRefused) {
  // Exact spectra compute every exponent for every field; as printed, the
  // fields must have fatigue files of one exponent at least in common.
  const struct {
    const char* what;
    FieldSpec second;
    std::vector<std::string> more;
    const char* reason;
  } rows[] = {
      {"another Q", {FLAT, 3600.0, {EXPONENT_4}, 0.03}, {}, "has Q 16"},
      {"another exponent", {FLAT, 3600.0, {EXPONENT_6P4}}, {"--as-printed"}, "no fatigue exponent to tailor for"},
  };
  for (const auto& row : rows) {
    const TempDir dir;
    make_field(dir.path() / "a", {FLAT, 3600.0});
    make_field(dir.path() / "b", row.second);
    std::vector<std::string> args = {"a", "b", "--duration", "120"};
    args.insert(args.end(), row.more.begin(), row.more.end());
    const ChildResult run = tailor(dir.path(), args);
    EXPECT_EQ(run.status, 2) << row.what;
    EXPECT_NE(run.err.find(row.reason), std::string::npos) << row.what << ": " << run.err;
    EXPECT_FALSE(fs::exists(dir.path() / "tailored")) << row.what;
  }
}

TEST(TailorProgram, CommandLine) {
  const TempDir dir;
  make_field(dir.path() / "field", {FLAT, 3600.0});
  const struct {
    std::vector<std::string> args;
    int status;
    const char* out;  // the start of standard output
    const char* err;  // found in standard error
  } rows[] = {
      {{"--help"}, 0, "usage: kolmaren-tailor FIELD_DIR... --duration S", ""},
      {{"--version"}, 0, "kolmaren-tailor ", ""},
      {{"field"}, 2, "", "the test duration --duration S is missing\nusage: "},
      {{"field", "--duration", "120", "--bogus"}, 2, "", "unknown option --bogus\nusage: "},
      {{"field", "--duration", "120", "--duration", "60"}, 2, "", "option --duration given twice\nusage: "},
      {{"field", "--duration", "120", "-o", "a", "--out-dir", "b"}, 2, "", "option --out-dir given twice\nusage: "},
      {{"field", "--duration", "0x78"}, 2, "", "not a duration in seconds above 0: 0x78"},
      {{"field", "--duration", "inf"}, 2, "", "not a duration in seconds above 0: inf"},
      {{"field", "--duration", "120", "--margin", "nan"}, 2, "", "kolmaren-tailor: --margin needs a number of dB from -100 to 100, not 'nan'"},
      {{"field", "--duration", "120", "--q", "500"}, 2, "", "kolmaren-tailor: --q needs a Q from 1 to 200, not '500'"},
      {{"field", "--duration", "1e308"}, 2, "",
       "kolmaren-tailor: a test of 1e+308 s has fatigue values beyond the largest number (exponent 4 at "},
      {{"field", "--duration", "-5"}, 2, "", "not a duration in seconds above 0: -5"},
      {{"field", "--duration", "120", "--band", "100:100.5"}, 2, "", "the band is too narrow"},
      {{"missing", "--duration", "120"}, 2, "", "missing: not a directory"},
      {{"field", "--duration", "120", "--q", "12"}, 2, "", "--q 12 contradicts the files of field"},
  };
  for (const auto& row : rows) {
    const ChildResult run = tailor(dir.path(), row.args);
    EXPECT_EQ(run.status, row.status) << row.args.back();
    EXPECT_EQ(run.out.rfind(row.out, 0), 0u) << row.args.back() << ": " << run.out;
    EXPECT_NE(run.err.find(row.err), std::string::npos) << row.args.back() << ": " << run.err;
  }
}

// The files of a directory and their text, to show that nothing changed.
std::vector<std::pair<std::string, std::string>> contents(const fs::path& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& name : test_support::listing(dir)) files.emplace_back(name, read_file(dir / name));
  return files;
}

TEST(TailorProgram, TheOldSpellingOfTheRunDirectoryStillWorksWithANote) {
  const TempDir dir;
  make_field(dir.path() / "field", {FLAT, 60.0});
  const ChildResult run = tailor(dir.path(), {"field", "--duration", "60", "-o", "test"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "kolmaren-tailor: -o is now spelled --out-dir; the old spelling still works\n");
  EXPECT_TRUE(fs::exists(dir.path() / "test" / "test.psd"));
}

TEST(TailorProgram, NeverWritesIntoAFieldDirectory) {
  const TempDir dir;
  make_field(dir.path() / "field", {FLAT, 60.0});
  make_field(dir.path() / "runs" / "road", {FLAT, 60.0});
  const auto field_before = contents(dir.path() / "field");
  const auto road_before = contents(dir.path() / "runs" / "road");
  fs::create_directory(dir.path() / "earlier");  // an earlier test's run directory
  const struct {
    std::vector<std::string> args;
    std::string err;
  } rows[] = {
      {{"field", "--duration", "60", "--out-dir", "field"}, "cannot write field: it is field, which this program reads"},
      {{"field", "--duration", "60", "--out-dir", "./field/"},
       "cannot write ./field/: it is field, which this program reads"},
      {{"field", "runs/road", "--duration", "60", "--out-dir", "runs"},
       "cannot write runs: it holds runs/road, which this program reads"},
      {{"field", "--duration", "60", "--out-dir", "absent/test"}, "cannot write absent/test: the folder absent does not exist"},
      // The report neither replaces a field's file nor goes into a run directory.
      {{"field", "--duration", "60", "--report", "field/vrs.txt"},
       "cannot write field/vrs.txt: it is field/vrs.txt, which this program reads"},
      {{"field", "runs/road", "--duration", "60", "--report", "runs/../runs/road/report.html"},
       "cannot write runs/../runs/road/report.html: it lies inside runs/road, which this program reads"},
      {{"field", "--duration", "60", "--out-dir", "earlier", "--report", "./earlier/report.html"},
       "cannot write ./earlier/report.html: it lies inside earlier, the directory --out-dir writes whole"},
      {{"field", "--duration", "60", "--report", "field"}, "cannot write field: it is a directory"},
  };
  for (const auto& row : rows) {
    const ChildResult run = tailor(dir.path(), row.args);
    EXPECT_EQ(run.status, 2) << row.err;
    EXPECT_EQ(run.err, "kolmaren-tailor: " + row.err + "\n");
    EXPECT_EQ(run.out, "");  // refused before any work
  }
  EXPECT_EQ(contents(dir.path() / "field"), field_before);
  EXPECT_EQ(contents(dir.path() / "runs" / "road"), road_before);
  EXPECT_EQ(test_support::listing(dir.path()), (std::vector<std::string>{"earlier", "field", "runs"}));
  EXPECT_TRUE(fs::is_empty(dir.path() / "earlier"));
}

// Runs kolmaren-tailor with every file it writes cut at `bytes`.
ChildResult tailor_on_a_full_disk(const fs::path& where, const std::vector<std::string>& args, rlim_t bytes) {
  test_support::Child child{KOLMAREN_TAILOR_BINARY, args, where};
  child.limit = std::chrono::seconds(60);
  child.setup = [bytes] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  };
  return test_support::run_child(child);
}

TEST(TailorProgram, AFullDiskLeavesTheEarlierRunWholeAndNoDebris) {
  const TempDir dir;
  make_field(dir.path() / "field", {FLAT, 3600.0});
  make_field(dir.path() / "other", {STRAIGHT_LINES, 3600.0});
  ASSERT_EQ(compressed(dir.path(), {"field", "--duration", "120", "--out-dir", "test"}).status, 0);
  test_support::write_file(dir.path() / "test" / "kolmaren.svg", "<svg/>");  // drawn there by the user
  const auto earlier = contents(dir.path() / "test");

  // vrs.txt and its companions are some 10 kB each: a limit of 4 kB cuts
  // the run short after test.psd.
  const ChildResult full = tailor_on_a_full_disk(dir.path(), {"other", "--duration", "120", "--out-dir", "test", "--overtest", "40"}, 4096);
  ASSERT_TRUE(full.not_set_up.empty()) << full.not_set_up;
  EXPECT_EQ(full.status, 2) << full.err;
  EXPECT_NE(full.err.find("test/"), std::string::npos) << full.err;
  EXPECT_NE(full.err.find("File too large"), std::string::npos) << full.err;
  EXPECT_EQ(contents(dir.path() / "test"), earlier);
  EXPECT_EQ(test_support::listing(dir.path()), (std::vector<std::string>{"field", "other", "test"}));

  // Written whole, the new run replaces the earlier one and keeps the picture.
  const ChildResult whole = compressed(dir.path(), {"other", "--duration", "120", "--out-dir", "test"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_NE(read_file(dir.path() / "test" / "test.psd"), read_file(dir.path() / "field" / "a.psd"));
  EXPECT_EQ(read_file(dir.path() / "test" / "kolmaren.svg"), "<svg/>");
  EXPECT_EQ(test_support::listing(dir.path()), (std::vector<std::string>{"field", "other", "test"}));
}

TEST(TailorProgram, ASummaryThatCannotBeWrittenIsAFailure) {
  const TempDir dir;
  make_field(dir.path() / "field", {FLAT, 60.0});
  test_support::Child child{KOLMAREN_TAILOR_BINARY, {"field", "--duration", "60", "--out-dir", "test"}, dir.path()};
  child.output_path = "/dev/full";
  const ChildResult run = test_support::run_child(child);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "kolmaren-tailor: cannot write to standard output: No space left on device\n");
}

}  // namespace
}  // namespace kolmaren::tailor

namespace kolmaren::tailor {
namespace {

// The figure the summary's shaker table gives for one rating: the number
// after its name.
double shaker_figure(const std::string& out, const std::string& what) {
  const std::size_t at = out.find("   " + what + " ");
  if (at == std::string::npos) return NAN;
  return std::strtod(out.c_str() + at + 3 + what.size(), nullptr);
}

// A shaker file checked against the written profile: the force of the
// moving mass and payload, the six-sigma stroke and the three-sigma
// velocity and acceleration, recomputed here from test.psd by the
// trapezoid rule; a shaker whose stroke is too short for the test is named
// with the stroke, and the status is 1.
TEST(TailorProgram, AShakersRatingsAreCheckedAndAStrokeItCannotGiveIsNamed) {
  const TempDir dir;
  make_field(dir.path() / "flight", {PEAKS, 3600.0, {EXPONENT_4}});
  const struct {
    const char* name;
    const char* ratings;
    int status;
  } shakers[] = {
      {"large", "force_n = 50000\nstroke_mm = 76\nvelocity_m_s = 2\nacceleration_g = 100\nmoving_mass_kg = 20\n", 0},
      {"short", "force_n = 50000\nstroke_mm = 0.05\nvelocity_m_s = 2\nacceleration_g = 100\nmoving_mass_kg = 20\n", 1},
  };
  for (const auto& shaker : shakers) {
    SCOPED_TRACE(shaker.name);
    test_support::write_file(dir.path() / (std::string(shaker.name) + ".toml"), shaker.ratings);
    const ChildResult run = compressed(dir.path(), {"flight", "--duration", "1800", "--out-dir", shaker.name, "--shaker",
                                                std::string(shaker.name) + ".toml", "--payload", "15"});
    ASSERT_EQ(run.status, shaker.status) << run.err << run.out;
    const std::vector<Breakpoint> profile = read_profile(dir.path() / shaker.name / "test.psd");
    ASSERT_GE(profile.size(), 2u);
    const double grms = rms_by_trapezoid(profile, 0) / 386.0;
    const struct {
      const char* what;
      double expected;
    } figures[] = {
        {"force (RMS)", (20.0 + 15.0) * grms * 386.0 * 0.0254},
        {"stroke (peak to peak, six sigma)", 6.0 * rms_by_trapezoid(profile, 2) * 25.4},
        {"velocity (three sigma)", 3.0 * rms_by_trapezoid(profile, 1) * 0.0254},
        {"acceleration (three sigma)", 3.0 * grms},
    };
    for (const auto& f : figures) EXPECT_NEAR(shaker_figure(run.out, f.what), f.expected, 1e-3 * f.expected) << f.what;
    const bool named = run.err.find("stroke (peak to peak, six sigma)") != std::string::npos;
    EXPECT_EQ(named, shaker.status == 1) << run.err;
  }
}

// The over-test limit holds: a test tailored for a long enough time keeps
// its extreme response, as kolmaren-compare judges it, within --overtest of
// the field's; a much shorter one cannot, is refused with status 1 and the
// shortest duration that holds is named, and a test tailored for that
// duration keeps within the limit.
TEST(TailorProgram, TheOverTestLimitHoldsOrTheShortestDurationIsNamed) {
  const TempDir dir;
  make_field(dir.path() / "flight", {PEAKS, 3600.0, {EXPONENT_4}});
  const auto excess_within = [&](const std::string& test, const char* limit) {
    const ChildResult judged =
        run_program(KOLMAREN_COMPARE_BINARY, {"flight", test, "--band", "10:2000", "--overtest", limit}, dir.path());
    EXPECT_EQ(judged.status, 0) << judged.out.substr(0, 3000) << judged.err;
    EXPECT_EQ(judged.out.find(" OVERTEST"), std::string::npos) << judged.out.substr(0, 3000);
  };
  const ChildResult held = tailor(dir.path(), {"flight", "--duration", "2400", "--overtest", "6", "--out-dir", "held"});
  ASSERT_EQ(held.status, 0) << held.err << held.out;
  // Without the limit this test over-tests; held, it costs GRMS and says so.
  EXPECT_NE(held.out.find(" The over-test limit of 6 dB costs "), std::string::npos) << held.out;
  EXPECT_EQ(held.out.find("over-test limit of 6 dB costs nothing"), std::string::npos) << held.out;
  excess_within("held", "6");

  const ChildResult refused = tailor(dir.path(), {"flight", "--duration", "600", "--overtest", "6", "--out-dir", "short"});
  ASSERT_EQ(refused.status, 1) << refused.err << refused.out;
  EXPECT_FALSE(fs::exists(dir.path() / "short" / "test.psd"));
  const std::string named = "the shortest duration that does is ";
  const std::size_t at = refused.err.find(named);
  ASSERT_NE(at, std::string::npos) << refused.err;
  const double shortest = std::strtod(refused.err.c_str() + at + named.size(), nullptr);
  EXPECT_GT(shortest, 600.0);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", shortest);
  const ChildResult again = tailor(dir.path(), {"flight", "--duration", seconds, "--overtest", "6", "--out-dir", "longer"});
  ASSERT_EQ(again.status, 0) << again.err << again.out;
  excess_within("longer", "6");
}

}  // namespace
}  // namespace kolmaren::tailor
