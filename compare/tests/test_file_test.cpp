// kolmaren-compare --test FILE: a test made of phases, judged against a
// mission as a run is. A test file of the mission's own phases meets it with
// every margin 0; the same with the sweep's amplitude halved falls short by
// 20 log10 2 = 6.02 dB on every metric where the sweep is all there is.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using kolmaren::test_support::ChildResult;

const std::string SWEEP_LIFE = R"(q = 10
[[phase]]
name = "run-up"
sweep = { from = 10, to = 500, octaves_per_minute = 1, sweeps = 2 }
amplitude = [[10, AMPLITUDE], [500, AMPLITUDE]]
[[phase]]
name = "propeller"
sine = [[85, 0.01]]
duration = 60
)";

std::string with_amplitude(const std::string& amplitude) {
  std::string text = SWEEP_LIFE;
  for (std::size_t at; (at = text.find("AMPLITUDE")) != std::string::npos;) text.replace(at, 9, amplitude);
  return text;
}

ChildResult compare(const kolmaren::test_support::TempDir& dir, const std::vector<std::string>& args) {
  return kolmaren::test_support::run_child({.program = KOLMAREN_COMPARE_EXE, .args = args, .directory = dir.path()});
}

// The smallest margin of a metric as the summary prints it.
double smallest(const std::string& out, const std::string& metric) {
  const std::size_t at = out.find("\n  " + metric + " ");
  if (at == std::string::npos) return NAN;
  return std::stod(out.substr(out.find_first_of("+-", at + metric.size() + 3)));
}

TEST(TestFile, ATestOfTheMissionsOwnPhasesMeetsItAndHalfItsSweepFallsShortBySixDecibels) {
  kolmaren::test_support::TempDir dir;
  kolmaren::test_support::write_file(dir.path() / "life.toml", with_amplitude("0.5"));
  kolmaren::test_support::write_file(dir.path() / "same.toml", with_amplitude("0.5"));
  kolmaren::test_support::write_file(dir.path() / "half.toml", with_amplitude("0.25"));
  const ChildResult same = compare(dir, {"--mission", "life.toml", "--test", "same.toml"});
  EXPECT_EQ(same.status, 0) << same.err;
  for (const char* metric : {"VRS", "ERS", "fatigue b=4", "fatigue b=6.4"}) {
    EXPECT_NEAR(smallest(same.out, metric), 0.0, 0.005) << metric << "\n" << same.out;
  }
  EXPECT_NE(same.out.find("test file same.toml"), std::string::npos) << same.out;
  // From 300 to 500 Hz the sweep passes each resonance and the faint 85 Hz
  // tone adds nothing visible: each metric's margin is the amplitude's.
  const ChildResult half = compare(dir, {"--mission", "life.toml", "--test", "half.toml", "--band", "300:500"});
  EXPECT_EQ(half.status, 1) << half.err;
  for (const char* metric : {"VRS", "ERS", "fatigue b=4", "fatigue b=6.4"}) {
    EXPECT_NEAR(smallest(half.out, metric), -20 * std::log10(2.0), 0.005) << metric << "\n" << half.out;
  }
}

TEST(TestFile, WrongCombinationsAreRefused) {
  kolmaren::test_support::TempDir dir;
  kolmaren::test_support::write_file(dir.path() / "life.toml", with_amplitude("0.5"));
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--test", "life.toml"}, "takes one directory"},
      {{"--mission", "life.toml", "--test", "life.toml", "somewhere"}, "takes no directory"},
      {{"field", "--test", "life.toml", "--as-printed"}, "--as-printed does not go with --test"},
      {{"field", "--test", "life.toml", "--test-duration", "5"}, "--test-duration does not go with --test"},
  };
  for (const auto& c : cases) {
    const ChildResult r = compare(dir, c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

}  // namespace

namespace {

// |H| of the base-excited single-degree-of-freedom system at r = f / fn,
// written out: sqrt((1 + (2 zeta r)^2) / ((1 - r^2)^2 + (2 zeta r)^2)).
double transmissibility(double r, double zeta) {
  const double damping = 2.0 * zeta * r;
  return std::sqrt((1.0 + damping * damping) / ((1.0 - r * r) * (1.0 - r * r) + damping * damping));
}

// The CSV's rows of one phase: (fn_hz, extreme_g).
std::vector<std::pair<double, double>> extremes_of(const std::string& csv, const std::string& phase) {
  std::vector<std::pair<double, double>> rows;
  for (std::size_t at = csv.find('\n') + 1; at < csv.size();) {
    const std::size_t end = csv.find('\n', at);
    const std::string line = csv.substr(at, end - at);
    at = end + 1;
    std::vector<std::string> fields;
    for (std::size_t from = 0, comma; from <= line.size(); from = comma + 1) {
      comma = line.find(',', from);
      if (comma == std::string::npos) comma = line.size();
      fields.push_back(line.substr(from, comma - from));
    }
    if (fields.size() > 3 && fields[1] == phase) rows.emplace_back(std::stod(fields[0]), std::stod(fields[3]));
  }
  return rows;
}

TEST(TestFile, ThePhasesCsvGivesATonalPhasesLargestResponseAmplitudeAsItsExtreme) {
  kolmaren::test_support::TempDir dir;
  const std::string life = "q = 10\n"
                           "[[phase]]\nname = \"two tones\"\nsine = [[85, 1.5], [170, 0.8]]\nduration = 60\n"
                           "[[phase]]\nname = \"sweep\"\n"
                           "sweep = { from = 20, to = 200, octaves_per_minute = 1 }\namplitude = [[20, 0.5], [200, 0.5]]\n";
  kolmaren::test_support::write_file(dir.path() / "life.toml", life);
  const ChildResult r = compare(dir, {"--mission", "life.toml", "--test", "life.toml", "--phases-csv", "p.csv"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string csv = kolmaren::test_support::read_file(dir.path() / "p.csv");
  const double zeta = 0.05;
  // A dwell's tones line up sooner or later: its largest response is the sum
  // of their steady amplitudes. fn is read as the CSV prints it (to 0.01 Hz),
  // which moves |H| by 0.2 % at most beside a resonance.
  const auto dwell = extremes_of(csv, "two tones");
  ASSERT_GT(dwell.size(), 200u) << csv.substr(0, 400);
  for (const auto& [fn, extreme] : dwell) {
    const double expected = 1.5 * transmissibility(85 / fn, zeta) + 0.8 * transmissibility(170 / fn, zeta);
    EXPECT_NEAR(extreme, expected, 2e-3 * expected) << fn;
  }
  // A sweep of constant 0.5 G passes every fn well inside its band: its
  // largest response is 0.5 G times the peak of |H|, at r^2 = (sqrt(1 +
  // 8 zeta^2) - 1) / (4 zeta^2) = 0.995049: 0.5 x 10.0622 = 5.0311 G.
  const double r_peak = std::sqrt((std::sqrt(1.0 + 8.0 * zeta * zeta) - 1.0) / (4.0 * zeta * zeta));
  const double sweep_peak = 0.5 * transmissibility(r_peak, zeta);
  EXPECT_NEAR(sweep_peak, 5.0311, 1e-4);
  int inside = 0;
  for (const auto& [fn, extreme] : extremes_of(csv, "sweep")) {
    if (fn < 25 || fn > 180) continue;
    ++inside;
    EXPECT_NEAR(extreme, sweep_peak, 1e-6 * sweep_peak) << fn;
  }
  EXPECT_GT(inside, 50);
}

}  // namespace
