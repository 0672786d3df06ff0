/*
 * These tests check how mission TOML text becomes a Mission or a single error line. parse_mission
 * takes the text together with the file's path and resolves relative phase paths against that
 * path's folder. read_mission_file reads the text from disk first, then parses it the same way. A
 * result holds either a mission with any warnings, or an error that starts "file line N: key: ".
 * The tests compare that prefix exactly and look for a phrase in the rest. Phase counts, defaults,
 * statistic limits and duplicate-run rules are all checked through this one interface.
 */
#include "mission/mission_file.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::mission {
namespace {

namespace fs = std::filesystem;

// The three phases cover the three sources: psd, runs and run. The exponents are deliberately out
// of order, and one path is absolute.
const char* const COMPLETE = R"(# a life cycle of three phases
q = 10
exponents = [6.4, 4, 8]

[[phase]]
name = "take-off"
psd = "takeoff.psd"
duration = 600
occurrences = 2

[[phase]]
name = "cruise"
runs = ["flight1", "/data/flight2", "flight3"]
statistic = "p95/50"
duration = 7200.5

[[phase]]
name = "landing"
run = "landing"
duration = 300
)";

TEST(MissionFile, ReadsEveryKeyWithPathsFromTheFilesFolder) {
  // The folder "missions/" of the given path prefixes each relative path, and "/data/flight2"
  // stays as written.
  const MissionRead read = parse_mission(COMPLETE, "missions/life.toml");
  ASSERT_TRUE(read.mission) << read.error;
  EXPECT_TRUE(read.warnings.empty());
  const Mission& mission = *read.mission;
  EXPECT_EQ(mission.q, 10.0);
  // Exponents come back sorted ascending, so [6.4, 4, 8] reads as [4, 6.4, 8].
  EXPECT_EQ(mission.exponents, (std::vector<double>{4.0, 6.4, 8.0}));
  ASSERT_EQ(mission.phases.size(), 3u);

  const Phase& takeoff = mission.phases[0];
  EXPECT_EQ(takeoff.name, "take-off");
  EXPECT_EQ(takeoff.source, Phase::Source::psd);
  EXPECT_EQ(takeoff.paths, (std::vector<fs::path>{"missions/takeoff.psd"}));
  EXPECT_EQ(takeoff.duration_s, 600.0);
  EXPECT_EQ(takeoff.occurrences, 2);
  // Exposure is duration times occurrences: 600 s × 2 = 1200 s.
  EXPECT_EQ(takeoff.exposure_s(), 1200.0);
  // With no statistic given, the phase's statistic kind is envelope.
  EXPECT_EQ(takeoff.statistic.kind, Statistic::Kind::envelope);
  EXPECT_EQ(takeoff.line, 5);

  const Phase& cruise = mission.phases[1];
  EXPECT_EQ(cruise.source, Phase::Source::runs);
  EXPECT_EQ(cruise.paths,
            (std::vector<fs::path>{"missions/flight1", "/data/flight2", "missions/flight3"}));
  EXPECT_EQ(cruise.statistic.kind, Statistic::Kind::tolerance_limit);
  // The tolerance factor for P95/50 from three runs is about 1.938, computed when the file is
  // read.
  EXPECT_NEAR(cruise.tolerance_k, 1.938, 0.0005);
  EXPECT_EQ(cruise.duration_s, 7200.5);
  // Occurrences default to 1.
  EXPECT_EQ(cruise.occurrences, 1);

  EXPECT_EQ(mission.phases[2].source, Phase::Source::run);
  EXPECT_EQ(mission.phases[2].paths, (std::vector<fs::path>{"missions/landing"}));
}

TEST(MissionFile, DampingGivesQAndTheExponentsDefaultToKolmarensTwo) {
  // Damping stands in for q as 1/(2ζ), so 0.025 gives q = 20. With no exponents key, the list is
  // {4, 6.4}.
  const MissionRead read = parse_mission("damping = 0.025\n[[phase]]\nname = \"a\"\npsd = \"a.psd\"\n"
                                         "duration = 1\n",
                                         "m.toml");
  ASSERT_TRUE(read.mission) << read.error;
  EXPECT_DOUBLE_EQ(read.mission->q, 20.0);
  EXPECT_EQ(read.mission->exponents, (std::vector<double>{4.0, 6.4}));
}

TEST(MissionFile, ReadsFromDisk) {
  test_support::TempDir dir;
  test_support::write_file(dir / "life.toml", COMPLETE);
  const MissionRead read = read_mission_file(dir / "life.toml");
  ASSERT_TRUE(read.mission) << read.error;
  // Paths resolve against the temporary folder that holds life.toml.
  EXPECT_EQ(read.mission->phases[0].paths[0], dir / "takeoff.psd");
  const MissionRead missing = read_mission_file(dir / "none.toml");
  EXPECT_FALSE(missing.mission);
  // A file that cannot be read gives no mission, and the error names the file.
  EXPECT_NE(missing.error.find("none.toml"), std::string::npos) << missing.error;
}

// A phase that is fine, to which each bad case adds one line.
std::string with_phase_line(const std::string& line) {
  return "q = 10\n[[phase]]\nname = \"cruise\"\npsd = \"c.psd\"\nduration = 60\n" + line + "\n";
}

// A phase of two runs with one more line (line 5).
std::string runs_with(const std::string& line) {
  return "q = 10\n[[phase]]\nname = \"a\"\nruns = [\"r1\", \"r2\"]\n" + line + "\nduration = 1\n";
}

// Each bad file gets one line: the file, the line and the key at fault.
TEST(MissionFile, EachBadFileIsNamedByFileLineAndKey) {
  const struct {
    std::string text;
    std::string starts;  // the message's start: file, line and key
    std::string says;    // a part of what follows
  } cases[] = {
      {"[[phase]]\nname = \"a\"\npsd = \"a.psd\"\nduration = 1\n", "m.toml line 1: q: ", "missing"},
      {"q = 10\ndamping = 0.05\n", "m.toml line 2: damping: ", "not both"},
      {"q = 0x10\n", "m.toml line 1: q: ", "decimal"},
      {"q = 500\n", "m.toml line 1: q: ", "outside 1 to 200"},
      {"q = nan\n", "m.toml line 1: q: ", "finite"},
      {"q = 10\nexponents = [4,\n -1]\n", "m.toml line 3: exponents: ", "above zero"},
      {"q = 10\nexponents = [4, 4.0]\n", "m.toml line 2: exponents: ", "twice"},
      {"q = 10\nexponents = [4, 30.5]\n", "m.toml line 2: exponents: ", "exponent 30.5 is above 30"},
      {"q = 10\nexponents = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17]\n", "m.toml line 2: exponents: ",
       "at most 16 exponents"},
      {"q = 10\nexponents = 4\n", "m.toml line 2: exponents: ", "list"},
      {"q = 10\nexponent = [4]\n", "m.toml line 2: exponent: ", "not a key"},
      {"q = 10\n", "m.toml line 1: phase: ", "no [[phase]]"},
      {"q = 10\n[phase]\nname = \"a\"\n", "m.toml line 2: phase: ", "[[phase]]"},
      {"q = 10\nq = 11\n", "m.toml line 2: ", "q"},
      {"q = 10\n[[phase]]\nname = \"a\"\nduration = 60\n", "m.toml line 2: phase[1].psd: ",
       "no environment"},
      {with_phase_line("ocurrences = 2"), "m.toml line 6: phase[1].ocurrences: ", "not a key"},
      {with_phase_line("run = \"r\""), "m.toml line 2: phase[1].psd: ", "exactly one"},
      {with_phase_line("occurrences = 0"), "m.toml line 6: phase[1].occurrences: ", "whole number"},
      {with_phase_line("occurrences = 1.5"), "m.toml line 6: phase[1].occurrences: ", "whole number"},
      {with_phase_line("statistic = \"p95\""), "m.toml line 6: phase[1].statistic: ", "p95/50"},
      {with_phase_line("statistic = \"p95/50\""), "m.toml line 6: phase[1].statistic: ",
       "two measurements"},
      {"q = 10\n[[phase]]\nname = \"a\"\nruns = [\"r1\"]\nstatistic = \"p95/50\"\nduration = 1\n",
       "m.toml line 5: phase[1].statistic: ", "two measurements"},
      {"q = 10\n[[phase]]\nname = \"a\"\nruns = []\nduration = 1\n", "m.toml line 4: phase[1].runs: ",
       "list"},
      {"q = 10\n[[phase]]\nname = \"a\"\npsd = \"a.psd\"\n", "m.toml line 2: phase[1].duration: ",
       "missing"},
      {"q = 10\n[[phase]]\nname = \"a\"\npsd = \"a.psd\"\nduration = \"60\"\n",
       "m.toml line 5: phase[1].duration: ", "decimal"},
      {with_phase_line("[[phase]]\nname = \"cruise\"\npsd = \"d.psd\"\nduration = 1"),
       "m.toml line 7: phase[2].name: ", "earlier phase"},
      {"q = 10\n[[phase]]\npsd = \"a.psd\"\nduration = 1\n", "m.toml line 2: phase[1].name: ",
       "needs a name"},
      // A tolerance limit that bounds nothing: k of -1e14 made a field of 0.
      {runs_with("statistic = \"p50/0.00000000000001\""), "m.toml line 5: phase[1].statistic: ",
       "\"p50/0.00000000000001\": the confidence C must lie from 50 to 99.9 per cent"},
      {runs_with("statistic = \"p49.9/50\""), "m.toml line 5: phase[1].statistic: ",
       "the coverage P must lie from 50 to 99.9 per cent"},
      {runs_with("statistic = \"p99.95/50\""), "m.toml line 5: phase[1].statistic: ", "coverage P"},
      {runs_with("statistic = \"p95/99.99\""), "m.toml line 5: phase[1].statistic: ", "confidence C"},
      {"q = 10\n[[phase]]\nname = \"red\\u001b[31m\"\npsd = \"a.psd\"\nduration = 1\n",
       "m.toml line 3: phase[1].name: ", "control character"},
      {"q = 10\n[[phase]]\nname = \"two\\nlines\"\npsd = \"a.psd\"\nduration = 1\n",
       "m.toml line 3: phase[1].name: ", "control character"},
      // A kurtosis: from 3 to 20, on a random phase alone, symmetric.
      {with_phase_line("kurtosis = 2.5"), "m.toml line 6: phase[1].kurtosis: ", "from 3 (Gaussian) to 20"},
      {with_phase_line("kurtosis = 25"), "m.toml line 6: phase[1].kurtosis: ", "from 3 (Gaussian) to 20"},
      {with_phase_line("kurtosis = \"6\""), "m.toml line 6: phase[1].kurtosis: ", "from 3 (Gaussian) to 20"},
      {with_phase_line("skewness = 0"), "m.toml line 6: phase[1].skewness: ", "give kurtosis = K"},
      {with_phase_line("kurtosis = 6\nskewness = 0.5"), "m.toml line 7: phase[1].skewness: ", "symmetric"},
      {with_phase_line("sine = [[85, 1.5]]\nkurtosis = 6"), "m.toml line 7: phase[1].kurtosis: ",
       "without tones"},
      {"q = 10\n[[phase]]\nname = \"s\"\nshock = { shape = \"half-sine\", peak = 30, duration = 0.011 }\nkurtosis = 6\n",
       "m.toml line 5: phase[1].kurtosis: ", "no other environment"},
      // One measurement under two spellings counted twice.
      {"q = 10\n[[phase]]\nname = \"a\"\nruns = [\"acc\", \"./acc/\"]\nduration = 1\n",
       "m.toml line 4: phase[1].runs: ", "\"./acc/\" is the run \"acc\" again"},
      {"q = 10\n[[phase]]\nname = \"a\"\nruns = [\"acc\",\n \"b\",\n \"x/../acc\"]\nduration = 1\n",
       "m.toml line 6: phase[1].runs: ", "\"x/../acc\" is the run \"acc\" again"},
  };
  for (const auto& c : cases) {
    const MissionRead read = parse_mission(c.text, "m.toml");
    EXPECT_FALSE(read.mission) << c.text;
    // rfind with a start position of 0 succeeds only when the message begins with `starts`.
    EXPECT_EQ(read.error.rfind(c.starts, 0), 0u) << c.text << "\n-> " << read.error;
    EXPECT_NE(read.error.find(c.says), std::string::npos) << c.text << "\n-> " << read.error;
    // Every error must fit on one line.
    EXPECT_EQ(read.error.find('\n'), std::string::npos) << read.error;
  }
}

// A random phase's kurtosis, with the skewness the model has or without;
// none where not given.
TEST(MissionFile, AKurtosisIsReadWhereGiven) {
  // Kurtosis is an optional value. Given, it holds that value, with or without a zero skewness;
  // left out, it stays empty.
  for (const auto& [extra, kurtosis] : {std::pair<std::string, std::optional<double>>{"kurtosis = 6", 6.0},
                                        {"kurtosis = 3\nskewness = 0.0", 3.0},
                                        {"occurrences = 2", std::nullopt}}) {
    const MissionRead read = parse_mission(with_phase_line(extra), "m.toml");
    ASSERT_TRUE(read.mission) << read.error;
    EXPECT_EQ(read.mission->phases.front().kurtosis, kurtosis) << extra;
  }
}

// P99/90 from two or three measurements asks for a limit more than five
// deviations above their mean: usable, and named.
TEST(MissionFile, AVeryLargeToleranceFactorIsAWarning) {
  // This is a valid P99/90 statistic from three runs. It needs k ≈ 7.34, which is accepted with
  // one warning rather than refused.
  const MissionRead read = parse_mission("q = 10\n[[phase]]\nname = \"a\"\nruns = [\"r1\", \"r2\", \"r3\"]\n"
                                         "statistic = \"p99/90\"\nduration = 1\n",
                                         "m.toml");
  ASSERT_TRUE(read.mission) << read.error;
  // This warning is the only one; the file raises nothing else.
  ASSERT_EQ(read.warnings.size(), 1u);
  // The warning carries the usual file, line and key prefix, then the statistic and the number of
  // measurements.
  EXPECT_EQ(read.warnings[0].rfind("m.toml line 5: phase[1].statistic: p99/90 from 3 measurements", 0), 0u)
      << read.warnings[0];
  EXPECT_NE(read.warnings[0].find("k = 7.34"), std::string::npos) << read.warnings[0];
}

// The limits' ends are taken; the same run in two phases is two uses of
// one environment, not one measurement counted twice.
TEST(MissionFile, StatisticLimitsAreInclusiveAndARunMayServeTwoPhases) {
  // The ends of the range are accepted: 50 and 99.9, for coverage and for confidence alike.
  for (const char* statistic : {"p50/50", "p99.9/99.9", "p50/99.9", "p99.9/50"}) {
    const MissionRead read = parse_mission(runs_with(std::string("statistic = \"") + statistic + "\""), "m.toml");
    EXPECT_TRUE(read.mission) << statistic << ": " << read.error;
  }
  // "acc" and "./acc" name one run. Inside one phase that is refused as the same run counted
  // twice, but across two phases it is accepted.
  const MissionRead two_phases = parse_mission(
      "q = 10\n[[phase]]\nname = \"a\"\nrun = \"acc\"\nduration = 1\n"
      "[[phase]]\nname = \"b\"\nrun = \"./acc\"\nduration = 2\n",
      "m.toml");
  EXPECT_TRUE(two_phases.mission) << two_phases.error;
}

}  // namespace
}  // namespace kolmaren::mission
