// kolmaren-compare --test FILE: a test made of phases, judged against a
// mission as a run is. A test file of the mission's own phases meets it with
// every margin 0; the same with the sweep's amplitude halved falls short by
// 20 log10 2 = 6.02 dB on every metric where the sweep is all there is.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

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
