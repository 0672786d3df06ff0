// The shock requirement through the programs: a half-sine kolmaren-tailor
// derives for a mission's shocks is covered by kolmaren-compare with the
// same margin and not with a larger one (its smallest SRS margin is the
// margin asked for), with the shock verdict's own line and the exit status;
// a vibration test of the mission's own vibration meets its amplitudes
// with margins 0 but neither the shocks' damage nor their SRS, judged by its
// extreme response.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using kolmaren::test_support::ChildResult;

const std::string SHOCKS = R"(q = 10
[[phase]]
name = "drop"
shock = { shape = "half-sine", peak = 30, duration = 0.011 }
count = 3
[[phase]]
name = "pyro"
shock = { shape = "trapezoid", peak = 50, duration = 0.006, rise = 0.001 }
)";

const std::string DWELL = R"(q = 10
[[phase]]
name = "propeller"
sine = [[85, 1.5]]
duration = 600
)";

// The pulse search runs some thousand exact shock responses: a second in a
// release build, tens of seconds under the sanitizers.
constexpr std::chrono::seconds PROGRAM_LIMIT{240};

ChildResult run(const char* program, const kolmaren::test_support::TempDir& dir, const std::vector<std::string>& args) {
  return kolmaren::test_support::run_child(
      {.program = program, .args = args, .directory = dir.path(), .limit = PROGRAM_LIMIT});
}

TEST(ShockCompare, ATailoredHalfSineCoversWithItsMarginAndNotAbove) {
  kolmaren::test_support::TempDir dir;
  kolmaren::test_support::write_file(dir.path() / "life.toml", SHOCKS);
  const ChildResult tailored =
      run(KOLMAREN_TAILOR_EXE, dir, {"--mission", "life.toml", "--shock-test", "half-sine", "--margin", "2", "--out-dir", "t"});
  ASSERT_EQ(tailored.status, 0) << tailored.err;
  EXPECT_NE(tailored.out.find("Velocity change"), std::string::npos) << tailored.out;
  const std::string shock_file = kolmaren::test_support::read_file(dir.path() / "t" / "shock.toml");
  EXPECT_NE(shock_file.find("shock = { shape = \"half-sine\", peak = "), std::string::npos) << shock_file;
  EXPECT_NE(shock_file.find("\ncount = "), std::string::npos) << shock_file;

  const ChildResult met = run(KOLMAREN_COMPARE_EXE, dir, {"--mission", "life.toml", "--test", "t/shock.toml", "--margin", "2"});
  EXPECT_EQ(met.status, 0) << met.out << met.err;
  EXPECT_NE(met.out.find("margin +2.0 dB): COVERED; smallest margin +2.0"), std::string::npos) << met.out;
  EXPECT_NE(met.out.find("judged by the test's shock SRS: shock test (half-sine"), std::string::npos) << met.out;

  const ChildResult short_of =
      run(KOLMAREN_COMPARE_EXE, dir, {"--mission", "life.toml", "--test", "t/shock.toml", "--margin", "2.1"});
  EXPECT_EQ(short_of.status, 1) << short_of.out << short_of.err;
  EXPECT_NE(short_of.out.find("margin +2.1 dB): NOT COVERED at 5.00-"), std::string::npos) << short_of.out;
}

TEST(ShockCompare, AVibrationTestLeavesTheShocksUncovered) {
  kolmaren::test_support::TempDir dir;
  kolmaren::test_support::write_file(dir.path() / "life.toml", DWELL + R"([[phase]]
name = "drop"
shock = { shape = "half-sine", peak = 30, duration = 0.011 }
)");
  kolmaren::test_support::write_file(dir.path() / "test.toml", DWELL);
  const ChildResult r = run(KOLMAREN_COMPARE_EXE, dir, {"--mission", "life.toml", "--test", "test.toml", "--band", "20:2000"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  // The vibration's amplitudes are met with margins 0; the shock's damage,
  // added to the mission's, is not done by the dwell.
  EXPECT_NE(r.out.find("VRS               +0.00 dB"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ERS               +0.00 dB"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("fatigue b=4    short at 20.00-"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("): NOT COVERED at 20."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("judged by the test's extreme response"), std::string::npos) << r.out;
}

}  // namespace
