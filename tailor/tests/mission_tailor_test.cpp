// kolmaren-tailor --mission: the tailored test covers the mission as
// kolmaren-compare --mission judges it, at the margin and life factor asked
// for, and the summary names what drives each part of the band.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::tailor {
namespace {

namespace fs = std::filesystem;
using test_support::ChildResult;
using test_support::TempDir;

ChildResult run_program(const std::string& program, const std::vector<std::string>& args, const fs::path& dir) {
  test_support::Child child{program, args, dir, {}};
  child.limit = std::chrono::seconds(60);
  return test_support::run_child(child);
}

const fs::path EXAMPLE = fs::path(KOLMAREN_SOURCE_DIR) / "examples" / "mission.toml";

TEST(MissionTailor, TheTailoredTestCoversTheMissionAsKolmarenCompareJudgesIt) {
  TempDir dir;
  // One tailoring (they take seconds under the sanitizers), with a margin
  // and a life factor, which both programs must read alike.
  const struct {
    std::vector<std::string> requirement;
  } cases[] = {{{"--margin", "1", "--life-factor", "2", "--overtest", "40"}}};
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--mission", EXAMPLE.string(), "--duration", "120", "--out-dir", "test"};
    args.insert(args.end(), c.requirement.begin(), c.requirement.end());
    const ChildResult tailored = run_program(KOLMAREN_TAILOR_BINARY, args, dir.path());
    ASSERT_EQ(tailored.status, 0) << tailored.out << tailored.err;
    // The bump of the take-off at 200-250 Hz drives the test there.
    EXPECT_NE(tailored.out.find("What drives the test:\n"), std::string::npos) << tailored.out;
    EXPECT_NE(tailored.out.find("fatigue b=4 of take-off\n"), std::string::npos) << tailored.out;

    std::vector<std::string> judge = {"--mission", EXAMPLE.string(), "test", "--band", "20:2000"};
    judge.insert(judge.end(), c.requirement.begin(), c.requirement.end());
    const ChildResult compared = run_program(KOLMAREN_COMPARE_BINARY, judge, dir.path());
    EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
    EXPECT_NE(compared.out.find("Verdict: COVERED\n"), std::string::npos) << compared.out;
    // The requirement tailored for, stated by hand: 1 + 5 log10 2 = 2.51 dB
    // at b 4. A life factor four times larger asks 3 dB more at b 4, which
    // the test, tailored to the least GRMS, cannot have.
    EXPECT_NE(tailored.out.find("exponent 4: "), std::string::npos) << tailored.out;
    EXPECT_NE(tailored.out.find("(required +2.51 dB)\n"), std::string::npos) << tailored.out;
    const ChildResult more_lives = run_program(
        KOLMAREN_COMPARE_BINARY, {"--mission", EXAMPLE.string(), "test", "--band", "20:2000", "--margin", "1",
                                  "--life-factor", "8"}, dir.path());
    EXPECT_EQ(more_lives.status, 1) << more_lives.out << more_lives.err;
    EXPECT_NE(more_lives.out.find("NOT COVERED"), std::string::npos) << more_lives.out;
  }
}

TEST(MissionTailor, ARandomTestForAMissionWithShocksCoversItsVibrationAndTheirDamage) {
  // Twice the mission's length: the shocks' fatigue drives the band's low
  // end, steep where the search is least exact, and the road's response the
  // rest; the written test reaches both, as kolmaren-compare judges it. The
  // shocks' SRS is judged apart, and a random test does not reach it. The
  // shocks' fatigue asks a random test for more than 6 dB above their
  // extreme response at the low end: a wide over-test limit leaves this test
  // to its coverage.
  TempDir dir;
  const fs::path shocks = fs::path(KOLMAREN_SOURCE_DIR) / "examples" / "shocks.toml";
  const ChildResult tailored = run_program(
      KOLMAREN_TAILOR_BINARY, {"--mission", shocks.string(), "--duration", "7200", "--out-dir", "test", "--overtest", "40"},
      dir.path());
  ASSERT_EQ(tailored.status, 0) << tailored.out << tailored.err;
  EXPECT_NE(tailored.out.find("fatigue b=6.4 of handling\n"), std::string::npos) << tailored.out;
  const ChildResult compared =
      run_program(KOLMAREN_COMPARE_BINARY, {"--mission", shocks.string(), "test", "--band", "20:2000"}, dir.path());
  EXPECT_NE(compared.out.find("Verdict: COVERED\n"), std::string::npos) << compared.out;
  EXPECT_NE(compared.out.find("Shocks (SRS, maximax, enveloped over the shock phases, margin +0.0 dB): NOT COVERED"),
            std::string::npos)
      << compared.out;
}

TEST(MissionTailor, ABadMissionIsRefusedWithItsFileLineAndKey) {
  TempDir dir;
  test_support::write_file(dir / "m.toml", "q = 10\nexponents = [4, 0]\n");
  const ChildResult run =
      run_program(KOLMAREN_TAILOR_BINARY, {"--mission", "m.toml", "--duration", "60", "--out-dir", "t"}, dir.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "kolmaren-tailor: m.toml line 2: exponents: each exponent must be a finite number above zero\n");
  EXPECT_FALSE(fs::exists(dir / "t"));
}

}  // namespace
}  // namespace kolmaren::tailor
