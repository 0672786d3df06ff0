// kolmaren-tailor on missions with tones: with --keep-tones a sine-on-random
// test (the mission's tones enveloped and raised by the margin, over a random
// background) written as test.toml, which kolmaren-compare --test judges
// COVERED; without it a random test that covers the tones' damage and peaks
// alone, which kolmaren-compare --mission judges COVERED. Both tailored to
// the least level: a margin asked 0.3 dB higher is not met.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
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

const fs::path EXAMPLES = fs::path(KOLMAREN_SOURCE_DIR) / "examples";

ChildResult run_program(const std::string& program, const std::vector<std::string>& args, const fs::path& dir) {
  test_support::Child child{program, args, dir, {}};
  child.limit = std::chrono::seconds(120);
  return test_support::run_child(child);
}

// A dwell and a sine-on-random phase sharing the tone at 85 Hz: the envelope
// keeps its larger amplitude, 1.5 G, and the other two tones as they are.
std::string two_tonal_phases() {
  return "q = 10\nexponents = [4, 6.4]\n"
         "[[phase]]\nname = \"ground run\"\nsine = [[85, 1.5], [170, 0.8]]\nduration = 1800\n"
         "[[phase]]\nname = \"cruise\"\npsd = \"" + (EXAMPLES / "cruise.psd").string() + "\"\n"
         "sine = [[85, 0.8], [255, 0.3]]\nduration = 7200\noccurrences = 2\n";
}

// The sine = [[Hz, G], ...] line of a test file, as pairs.
std::vector<std::pair<double, double>> sine_of(const std::string& text) {
  std::vector<std::pair<double, double>> tones;
  const std::size_t line = text.find("\nsine = [");
  if (line == std::string::npos) return tones;
  const std::size_t end = text.find('\n', line + 1);
  for (std::size_t at = text.find("[[", line) + 1; at < end && text[at] == '['; ) {
    const std::size_t comma = text.find(',', at);
    const std::size_t close = text.find(']', comma);
    tones.emplace_back(std::stod(text.substr(at + 1, comma - at - 1)), std::stod(text.substr(comma + 1, close - comma - 1)));
    at = text.find_first_not_of(", ", close + 1);
  }
  return tones;
}

TEST(KeptTones, TheTestFileKeepsTheEnvelopedTonesRaisedByTheMarginAndKolmarenCompareJudgesItCovered) {
  TempDir dir;
  test_support::write_file(dir / "life.toml", two_tonal_phases());
  // 10^(2 / 20) = 1.2589254: 1.5 G gives 1.8883881, 0.8 G 1.0071404,
  // 0.3 G 0.37767762, each rounded up to five significant digits.
  const std::vector<std::pair<double, double>> expected = {{85, 1.8884}, {170, 1.0072}, {255, 0.37768}};
  const std::vector<std::string> requirement = {"--margin", "2", "--life-factor", "2"};
  // The mission's hours in 15 minutes over-test past the default limit of
  // 6 dB, which is not what this test is about.
  std::vector<std::string> args = {"--mission", "life.toml", "--duration", "900", "--out-dir", "test", "--keep-tones",
                                   "--overtest", "40"};
  args.insert(args.end(), requirement.begin(), requirement.end());
  const ChildResult tailored = run_program(KOLMAREN_TAILOR_BINARY, args, dir.path());
  ASSERT_EQ(tailored.status, 0) << tailored.out << tailored.err;
  ASSERT_TRUE(fs::exists(dir / "test" / "test.psd"));
  const std::string file = test_support::read_file(dir / "test" / "test.toml");
  EXPECT_NE(file.find("\npsd = \"test.psd\"\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\nduration = 900\n"), std::string::npos) << file;
  EXPECT_NE(file.find("\nq = 10\n"), std::string::npos) << file;
  const auto tones = sine_of(file);
  ASSERT_EQ(tones.size(), expected.size()) << file;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(tones[i].first, expected[i].first) << file;
    EXPECT_DOUBLE_EQ(tones[i].second, expected[i].second) << file;
  }

  // The band the tailoring judged: cruise.psd's, 20 to 2000 Hz.
  std::vector<std::string> judge = {"--mission", "life.toml", "--test", "test/test.toml", "--band", "20:2000"};
  judge.insert(judge.end(), requirement.begin(), requirement.end());
  const ChildResult compared = run_program(KOLMAREN_COMPARE_BINARY, judge, dir.path());
  EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
  EXPECT_NE(compared.out.find("Verdict: COVERED\n"), std::string::npos) << compared.out;
  // Tailored to the least background: 0.3 dB more is more than it has.
  judge[judge.size() - 3] = "2.3";
  const ChildResult higher = run_program(KOLMAREN_COMPARE_BINARY, judge, dir.path());
  EXPECT_EQ(higher.status, 1) << higher.out << higher.err;
}

TEST(KeptTones, WithoutKeepTonesTheRandomTestCoversTheTonalMissionAsKolmarenCompareJudgesIt) {
  TempDir dir;
  const std::string mission = (EXAMPLES / "tones.toml").string();
  const ChildResult tailored = run_program(
      KOLMAREN_TAILOR_BINARY, {"--mission", mission, "--duration", "600", "--out-dir", "test", "--margin", "1", "--overtest", "40"},
      dir.path());
  ASSERT_EQ(tailored.status, 0) << tailored.out << tailored.err;
  EXPECT_FALSE(fs::exists(dir / "test" / "test.toml"));
  // The dwell drives the test around its 85 Hz tone.
  EXPECT_NE(tailored.out.find("fatigue b=4 of propeller\n"), std::string::npos) << tailored.out;
  // The band: the sweep's lower end to cruise.psd's upper.
  for (const auto& [margin, status] : {std::pair{"1", 0}, std::pair{"1.3", 1}}) {
    const ChildResult compared = run_program(
        KOLMAREN_COMPARE_BINARY, {"--mission", mission, "test", "--band", "10:2000", "--margin", margin}, dir.path());
    EXPECT_EQ(compared.status, status) << margin << "\n" << compared.out << compared.err;
  }
}

// A tone's extreme response is narrower than any random profile follows:
// no duration keeps a random test within the default over-test limit. The
// test is still written, its over-test named on standard error with the
// status 1, and kolmaren-compare finds the same excess; never a plain pass,
// never no test at all.
TEST(KeptTones, ARandomTestOfATonalMissionNamesAnOverTestNoDurationCanHold) {
  TempDir dir;
  const std::string mission = (EXAMPLES / "tones.toml").string();
  const ChildResult tailored =
      run_program(KOLMAREN_TAILOR_BINARY, {"--mission", mission, "--duration", "600", "--out-dir", "test"}, dir.path());
  ASSERT_EQ(tailored.status, 1) << tailored.out << tailored.err;
  EXPECT_TRUE(fs::exists(dir / "test" / "test.psd"));
  EXPECT_NE(tailored.err.find("beyond the over-test limit of 6 dB, and no duration holds the limit"), std::string::npos)
      << tailored.err;
  const std::size_t at = tailored.err.find("exceeds the field's by ");
  ASSERT_NE(at, std::string::npos) << tailored.err;
  EXPECT_GT(std::stod(tailored.err.substr(at + 23)), 6.0) << tailored.err;
  const ChildResult compared =
      run_program(KOLMAREN_COMPARE_BINARY, {"--mission", mission, "test", "--band", "10:2000"}, dir.path());
  EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
  EXPECT_NE(compared.out.find("Overtest (test ERS above field ERS by more than 6.00 dB): 10.00"), std::string::npos)
      << compared.out;
}

TEST(KeptTones, KeepTonesIsRefusedWhereThereAreNoTonesToKeep) {
  TempDir dir;
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"field", "--duration", "60", "--keep-tones"}, "--keep-tones keeps the tones of a mission: give --mission FILE"},
      {{"--mission", (EXAMPLES / "shocks.toml").string(), "--shock-test", "half-sine", "--keep-tones"},
       "--keep-tones does not go with --shock-test"},
      {{"--mission", (EXAMPLES / "mission.toml").string(), "--duration", "60", "--keep-tones", "--out-dir", "t"},
       "--keep-tones: the mission has no tones to keep"},
  };
  for (const auto& c : cases) {
    const ChildResult r = run_program(KOLMAREN_TAILOR_BINARY, c.args, dir.path());
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "t"));
  }
}

}  // namespace
}  // namespace kolmaren::tailor
