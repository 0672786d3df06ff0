// A run directory as the one loader reads it for the accuracy tool and the
// other companions: which fatigue files belong to the run, the run's Q and
// duration, and the tool's command line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "results/run_directory.h"
#include "results/text.h"
#include "tools/accuracy/tests/kolmaren_runs.h"

namespace kolmaren::accuracy {
namespace {

namespace fs = std::filesystem;
using testing::RunDir;
using testing::run_kolmaren;
using testing::run_program;

constexpr const char* FLAT = "20 0.04\n2000 0.04\n";

results::RunDirectory load(const fs::path& dir) {
  const results::LoadedRunDirectory loaded = results::load_run_directory(dir, {});
  EXPECT_EQ(loaded.error, "");
  return loaded.run.value_or(results::RunDirectory{});
}

// The name a file of `dir` goes by in the loader's messages.
std::string named(const fs::path& dir, const std::string& file) { return results::file_label(dir, file); }

// Sets a file's time, so that which run came last does not hang on the
// file system's clock resolution.
void age(const fs::path& file, int seconds) {
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

TEST(RunDirectory, AnotherQsFileIsLeftOutWithANote) {
  const RunDir dir;
  ASSERT_TRUE(run_kolmaren(dir.path(), {FLAT, 10}));
  ASSERT_TRUE(run_kolmaren(dir.path(), {FLAT, 25}));
  const results::RunDirectory run = load(dir.path());
  ASSERT_EQ(1u, run.fatigue.size());
  EXPECT_EQ("random_Q25_b4.txt", run.fatigue[0].file_name);
  EXPECT_EQ(60.0, run.duration_s);
  EXPECT_EQ(25.0, run.q_value);
  ASSERT_EQ(1u, run.notes.size());
  EXPECT_EQ(0u, run.notes[0].find(named(dir.path(), "random_Q10_b4.txt") + ": named for Q 10 where "))
      << run.notes[0];
}

// Two durations in one directory: no file time decides which is the run's.
TEST(RunDirectory, TheSameSpectrumRunForAnotherDurationIsRefusedWhicheverIsNewer) {
  const RunDir dir;
  ASSERT_TRUE(run_kolmaren(dir.path(), {FLAT, 10, 60.0, 1}));
  ASSERT_TRUE(run_kolmaren(dir.path(), {FLAT, 10, 120.0, 2}));
  for (const char* older : {"random_Q10_b4.txt", "random_Q10_b6p4.txt"}) {
    SCOPED_TRACE(older);
    age(dir.path() / older, 100);
    const results::LoadedRunDirectory loaded = results::load_run_directory(dir.path(), {});
    EXPECT_FALSE(loaded.run.has_value());
    EXPECT_EQ(dir.path().string() +
                  ": random_Q10_b4.txt was written for 60 s and random_Q10_b6p4.txt for 120 s: fatigue files of "
                  "two runs; remove the one that is not this run's (random_Q10_b4.txt or random_Q10_b6p4.txt)",
              loaded.error);
  }
}

// Both exponents of one run are the run's; the spectra as printed carry
// their values, scaled to a duration given in place of the inferred one.
TEST(RunDirectory, BothExponentsOfOneRunAreKept) {
  const RunDir dir;
  ASSERT_TRUE(run_kolmaren(dir.path(), {FLAT, 10, 60.0, 1}));
  ASSERT_TRUE(run_kolmaren(dir.path(), {FLAT, 10, 60.0, 2}));
  const results::RunDirectory run = load(dir.path());
  ASSERT_EQ(2u, run.fatigue.size());
  EXPECT_EQ("random_Q10_b4.txt", run.fatigue[0].file_name);
  EXPECT_EQ("random_Q10_b6p4.txt", run.fatigue[1].file_name);
  EXPECT_TRUE(run.notes.empty());
  results::LoadOptions longer;
  longer.duration_s = 180.0;
  const results::LoadedRunDirectory scaled = results::load_run_directory(dir.path(), longer);
  ASSERT_TRUE(scaled.run);
  const results::ResponseSpectra printed = results::printed_spectra(*scaled.run);
  ASSERT_EQ(printed.fatigue.size(), 2u);
  for (std::size_t i = 0; i < printed.fn_hz.size(); ++i) {
    EXPECT_DOUBLE_EQ(printed.fatigue[1].values[i], 3.0 * run.fatigue[1].values[i]);
  }
}

// A typed Q of 93 comes back from the damping ratio as 92.99999999999999:
// the file is random_Q92_b4.txt and vrs.out prints the damping as 0.005.
TEST(RunQ, TypedQ93IsShownAs93) {
  const RunDir dir;
  ASSERT_TRUE(run_kolmaren(dir.path(), {FLAT, 93}));
  const results::RunDirectory run = load(dir.path());
  EXPECT_EQ(93.0, run.q_value);
  EXPECT_EQ("93", results::q_description(run.q));
}

// Without a fatigue file the damping 0.005 leaves Q anywhere from 90.9 to
// 111: the run is refused unless --q settles it, and a --q the files rule
// out is refused too.
TEST(RunQ, AnOpenQIsSettledByTheOptionOrRefused) {
  const RunDir dir;
  ASSERT_TRUE(run_kolmaren(dir.path(), {FLAT, 100}));
  fs::remove(dir.path() / "random_Q100_b4.txt");
  const results::LoadedRunDirectory open = results::load_run_directory(dir.path(), {});
  EXPECT_FALSE(open.run);
  EXPECT_NE(open.error.find("leave Q open (90.9091 to 111.111); give it with --q"), std::string::npos) << open.error;
  results::LoadOptions settled;
  settled.q = 100.0;
  EXPECT_EQ(results::load_run_directory(dir.path(), settled).run->q_value, 100.0);
  settled.q = 50.0;
  const results::LoadedRunDirectory contradicted = results::load_run_directory(dir.path(), settled);
  EXPECT_FALSE(contradicted.run);
  EXPECT_NE(contradicted.error.find("--q 50 contradicts the files"), std::string::npos) << contradicted.error;
}

TEST(AccuracyProgram, SummaryOfAFlatRunAtQ10) {
  const RunDir dir;
  ASSERT_TRUE(run_kolmaren(dir.path(), {FLAT, 10}));
  const testing::ProgramOutput out = run_program(KOLMAREN_ACCURACY, {"--summary", "."}, dir.path());
  EXPECT_EQ(0, out.status);
  EXPECT_EQ("", out.err);
  EXPECT_EQ(
      ".: PSD 20 to 2000 Hz (2 breakpoints), Q = 10, 264 natural frequencies\n"
      "deviation beyond 1 %: 5-23.1 Hz\n"
      "deviation beyond 5 %: 11.6-20.6 Hz\n"
      "deviation beyond 10 %: 16.8-20 Hz\n"
      "shaded by the rule of thumb (may be off by more than 2 %): 5-23.1 Hz\n",
      out.out);
}

TEST(AccuracyProgram, AnswersHelpAndVersionOnStandardOutput) {
  const RunDir dir;
  const testing::ProgramOutput help = run_program(KOLMAREN_ACCURACY, {"--help"}, dir.path());
  EXPECT_EQ(0, help.status);
  EXPECT_TRUE(help.out.starts_with("usage: kolmaren-accuracy")) << help.out;
  EXPECT_EQ("", help.err);
  const testing::ProgramOutput version = run_program(KOLMAREN_ACCURACY, {"--version"}, dir.path());
  EXPECT_EQ(0, version.status);
  EXPECT_TRUE(version.out.starts_with("kolmaren-accuracy 1.")) << version.out;
  EXPECT_EQ("", version.err);
}

TEST(AccuracyProgram, FailuresSayWhatAndExitNonZero) {
  const RunDir dir;
  const struct {
    std::vector<std::string> args;
    int status;
    const char* err;
  } cases[] = {
      {{"missing"}, 2, "kolmaren-accuracy: missing: not a directory\n"},
      {{"."}, 2, "kolmaren-accuracy: vrs.txt: cannot open: No such file or directory\n"},
      {{"-x"}, 2, "kolmaren-accuracy: unknown option -x\nusage: kolmaren-accuracy [--summary] [--q Q] [--units g|si] [DIR]\n"},
      {{"--q", "0"}, 2, "kolmaren-accuracy: --q needs a Q from 1 to 200, not '0'\nusage: kolmaren-accuracy [--summary] [--q Q] [--units g|si] [DIR]\n"},
      {{"--q", "0x10"}, 2, "kolmaren-accuracy: --q needs a Q from 1 to 200, not '0x10'\nusage: kolmaren-accuracy [--summary] [--q Q] [--units g|si] [DIR]\n"},
      {{"--q=nan"}, 2, "kolmaren-accuracy: --q needs a Q from 1 to 200, not 'nan'\nusage: kolmaren-accuracy [--summary] [--q Q] [--units g|si] [DIR]\n"},
      {{"--q", "200.5"}, 2, "kolmaren-accuracy: --q needs a Q from 1 to 200, not '200.5'\nusage: kolmaren-accuracy [--summary] [--q Q] [--units g|si] [DIR]\n"},
      {{"-q", "10", "--q", "10"}, 2,
       "kolmaren-accuracy: option --q given twice\nusage: kolmaren-accuracy [--summary] [--q Q] [--units g|si] [DIR]\n"},
      {{"--summary", "--summary"}, 2,
       "kolmaren-accuracy: option --summary given twice\nusage: kolmaren-accuracy [--summary] [--q Q] [--units g|si] [DIR]\n"},
      {{"a", "b"}, 2, "kolmaren-accuracy: one directory at a time\nusage: kolmaren-accuracy [--summary] [--q Q] [--units g|si] [DIR]\n"},
      {{"--units", "inch"}, 2,
       "kolmaren-accuracy: --units needs g (G, inch) or si (m/s², m/s, mm), not 'inch'\nusage: kolmaren-accuracy [--summary] [--q Q] [--units g|si] [DIR]\n"},
  };
  for (const auto& c : cases) {
    const testing::ProgramOutput out = run_program(KOLMAREN_ACCURACY, c.args, dir.path());
    EXPECT_EQ(c.status, out.status) << c.args[0];
    EXPECT_EQ(c.err, out.err) << c.args[0];
    EXPECT_EQ("", out.out) << c.args[0];
  }
}

TEST(AccuracyProgram, TheOldSpellingOfQStillWorksWithANote) {
  const RunDir dir;
  ASSERT_TRUE(run_kolmaren(dir.path(), {FLAT, 10}));
  const testing::ProgramOutput old = run_program(KOLMAREN_ACCURACY, {"--summary", "-q", "10"}, dir.path());
  const testing::ProgramOutput now = run_program(KOLMAREN_ACCURACY, {"--summary", "--q", "10"}, dir.path());
  EXPECT_EQ(0, old.status);
  EXPECT_EQ("kolmaren-accuracy: -q is now spelled --q; the old spelling still works\n", old.err);
  EXPECT_EQ(now.out, old.out);
  EXPECT_NE(now.out.find("Q = 10,"), std::string::npos) << now.out;
}

TEST(AccuracyProgram, AReportThatCannotBeWrittenIsAFailure) {
  const RunDir dir;
  ASSERT_TRUE(run_kolmaren(dir.path(), {FLAT, 10}));
  test_support::Child child{.program = KOLMAREN_ACCURACY, .directory = dir.path(), .output_path = "/dev/full"};
  const test_support::ChildResult full = test_support::run_child(child);
  EXPECT_EQ(2, full.status);
  EXPECT_EQ("kolmaren-accuracy: cannot write to standard output: No space left on device\n", full.err);
}

TEST(AccuracyProgram, ANoteThatCannotBeWrittenIsAFailure) {
  // The old spelling's note is the only text on standard error, and a
  // standard error that takes nothing (a shell's 2>/dev/full) fails the run.
  const RunDir dir;
  ASSERT_TRUE(run_kolmaren(dir.path(), {FLAT, 10}));
  test_support::Child child{.program = "/bin/sh",
                            .args = {"-c", "exec \"$0\" --summary -q 10 2>/dev/full", KOLMAREN_ACCURACY},
                            .directory = dir.path()};
  const test_support::ChildResult run = test_support::run_child(child);
  EXPECT_EQ(2, run.status);
  EXPECT_NE(run.out.find("deviation beyond 1 %"), std::string::npos) << run.out;
}

// The same rows in m/s² RMS: each response the GRMS one times standard
// gravity, written out here; the deviations as they were.
TEST(AccuracyProgram, SiUnitsScaleTheResponsesAndKeepTheDeviations) {
  constexpr double M_PER_S2_PER_G = 9.80665;
  const RunDir dir;
  ASSERT_TRUE(run_kolmaren(dir.path(), {FLAT, 10}));
  const testing::ProgramOutput g = run_program(KOLMAREN_ACCURACY, {"."}, dir.path());
  const testing::ProgramOutput si = run_program(KOLMAREN_ACCURACY, {"--units", "si", "."}, dir.path());
  ASSERT_EQ(0, g.status);
  ASSERT_EQ(0, si.status) << si.err;
  std::istringstream g_lines(g.out), si_lines(si.out);
  std::string g_line, si_line;
  std::getline(g_lines, g_line);
  std::getline(si_lines, si_line);
  EXPECT_EQ(g_line, si_line);  // the run's header
  std::getline(g_lines, g_line);
  std::getline(si_lines, si_line);
  EXPECT_NE(g_line.find("vrs.txt (GRMS)"), std::string::npos) << g_line;
  EXPECT_NE(si_line.find("vrs.txt (m/s² RMS)   exact (m/s² RMS)"), std::string::npos) << si_line;
  int rows = 0;
  while (std::getline(g_lines, g_line) && std::getline(si_lines, si_line)) {
    double g_fn = 0, g_response = 0, g_exact = 0, g_percent = 0, si_fn = 0, si_response = 0, si_exact = 0, si_percent = 0;
    if (std::sscanf(g_line.c_str(), "%lf %lf %lf %lf", &g_fn, &g_response, &g_exact, &g_percent) != 4) break;
    ASSERT_EQ(std::sscanf(si_line.c_str(), "%lf %lf %lf %lf", &si_fn, &si_response, &si_exact, &si_percent), 4);
    EXPECT_EQ(si_fn, g_fn);
    // Both printed to five digits.
    EXPECT_NEAR(si_response, g_response * M_PER_S2_PER_G, 1e-4 * si_response) << g_line;
    EXPECT_NEAR(si_exact, g_exact * M_PER_S2_PER_G, 1e-4 * si_exact) << g_line;
    EXPECT_EQ(si_percent, g_percent);
    ++rows;
  }
  EXPECT_EQ(rows, 264);
}

}  // namespace
}  // namespace kolmaren::accuracy

