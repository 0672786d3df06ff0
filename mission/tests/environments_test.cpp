/*
 * Tests load_environments on missions written into a temporary directory. A breakpoint file and
 * two kolmaren runs of one PSD must all give the same breakpoints, and a run made at another Q
 * must leave a note. Each unusable source must load no phase and give an error naming the file,
 * the phase and its line in the mission file.
 */
#include "mission/environments.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/kolmaren_run.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::mission {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::write_file;

// This table matches cruise.psd's text, so both sources are checked against one table.
const std::vector<std::pair<double, double>> FLIGHT = {{20, 0.0025}, {80, 0.007}, {1000, 0.007}, {2000, 0.0025}};

// EXPECT_TRUE is used because ASSERT cannot stop a function that returns a value; a failure prints
// the reading error.
Mission read(const fs::path& file, const std::string& text) {
  write_file(file, text);
  MissionRead read = read_mission_file(file);
  EXPECT_TRUE(read.mission) << read.error;
  return *read.mission;
}

// A breakpoint file beside the mission file and a kolmaren run of the same
// PSD, at another Q: the same environment, the run's Q named in a note.
TEST(Environments, BreakpointFilesAndRunsGiveTheirPsd) {
  TempDir dir;
  // The blank line must be skipped: the test expects exactly FLIGHT's four breakpoints.
  write_file(dir / "cruise.psd", "20 0.0025\n80 0.007\n\n1000 0.007\n2000 0.0025\n");
  test_support::KolmarenRun run;
  run.breakpoints = FLIGHT;
  // A Q of 20 against the mission's q = 10 produces the note checked at the end.
  run.q = 20.0;
  ASSERT_EQ(test_support::make_kolmaren_run(KOLMAREN_EXE, dir / "flight", run), "");
  // The copy gives the runs phase two measurements of the same PSD.
  fs::copy(dir / "flight", dir / "flight2", fs::copy_options::recursive);
  const Mission mission = read(dir / "m.toml",
                               "q = 10\n[[phase]]\nname = \"file\"\npsd = \"cruise.psd\"\nduration = 60\n"
                               "[[phase]]\nname = \"runs\"\nruns = [\"flight\", \"flight2\"]\nduration = 60\n");
  const LoadedEnvironments loaded = load_environments(mission);
  ASSERT_EQ(loaded.error, "");
  ASSERT_EQ(loaded.phases.size(), 2u);
  ASSERT_EQ(loaded.phases[1].measurements.size(), 2u);
  for (const auto& environment : loaded.phases) {
    for (const auto& psd : environment.measurements) {
      // Exact equality: breakpoints read back from either source must be unchanged.
      ASSERT_EQ(psd.breakpoints().size(), FLIGHT.size());
      for (std::size_t i = 0; i < FLIGHT.size(); ++i) {
        EXPECT_EQ(psd.breakpoints()[i].freq_hz, FLIGHT[i].first);
        EXPECT_EQ(psd.breakpoints()[i].level, FLIGHT[i].second);
      }
    }
  }
  ASSERT_FALSE(loaded.notes.empty());
  EXPECT_NE(loaded.notes[0].find("made at Q 20"), std::string::npos) << loaded.notes[0];
  EXPECT_NE(loaded.notes[0].find("the mission's Q 10"), std::string::npos) << loaded.notes[0];
}

TEST(Environments, WhatCannotBeUsedIsNamedWithFileLineAndPhase) {
  TempDir dir;
  write_file(dir / "bad.psd", "20 0.01\n80 x\n");
  write_file(dir / "falling.psd", "80 0.01\n20 0.01\n");
  const struct {
    std::string phase;
    std::string says;
  } cases[] = {
      {"psd = \"bad.psd\"", "bad.psd line 2: "},
      {"psd = \"falling.psd\"", "falling.psd: "},
      {"psd = \"none.psd\"", "none.psd"},
      {"run = \"nowhere\"", "nowhere"},
  };
  for (const auto& c : cases) {
    const Mission mission =
        read(dir / "m.toml", "q = 10\n[[phase]]\nname = \"climb\"\n" + c.phase + "\nduration = 60\n");
    const LoadedEnvironments loaded = load_environments(mission);
    EXPECT_TRUE(loaded.phases.empty());
    EXPECT_NE(loaded.error.find(c.says), std::string::npos) << loaded.error;
    EXPECT_NE(loaded.error.find("phase \"climb\" (" + (dir / "m.toml").string() + " line 2)"), std::string::npos)
        << loaded.error;
  }
}

}  // namespace
}  // namespace kolmaren::mission
