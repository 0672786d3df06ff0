// A run directory as the accuracy tool and the other readers of result
// files see it: which fatigue files belong to the run, the run's Q, and the
// tool's command line.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "results/run_fatigue.h"
#include "results/text.h"
#include "tools/accuracy/tests/kolmaren_runs.h"

namespace kolmaren::accuracy {
namespace {

namespace fs = std::filesystem;
using testing::RunDir;
using testing::run_kolmaren;
using testing::run_program;

constexpr const char* FLAT = "20 0.04\n2000 0.04\n";

std::string bare_name(const fs::path&, const std::string& file) { return file; }

results::RunFatigueFiles fatigue_of(const fs::path& dir) {
  const results::TwoColumnFile vrs = results::read_two_columns(dir / "vrs.txt", "vrs.txt");
  const results::FileText report = results::read_text_file(dir / "vrs.out", "vrs.out");
  EXPECT_TRUE(vrs.columns && report.text);
  return results::run_fatigue_files(dir, vrs.columns.value_or(results::TwoColumns{}),
                                    results::parse_vrs_out(report.text.value_or("")).damping, &bare_name);
}

// Sets a file's time, so that which run came last does not hang on the
// file system's clock resolution.
void age(const fs::path& file, int seconds) {
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
}

TEST(RunFatigueFiles, AnotherQsFileIsLeftOutWithANote) {
  const RunDir dir;
  ASSERT_TRUE(run_kolmaren(dir.path(), {FLAT, 10}));
  ASSERT_TRUE(run_kolmaren(dir.path(), {FLAT, 25}));
  const results::RunFatigueFiles fatigue = fatigue_of(dir.path());
  ASSERT_EQ(1u, fatigue.files.size());
  EXPECT_EQ("random_Q25_b4.txt", fatigue.files[0].file_name);
  EXPECT_EQ(60.0, fatigue.files[0].fit.seconds);
  ASSERT_EQ(1u, fatigue.notes.size());
  EXPECT_EQ(0u, fatigue.notes[0].find("random_Q10_b4.txt: named for Q 10 while vrs.out's damping 0.020"))
      << fatigue.notes[0];
  EXPECT_EQ(25, results::named_q_whole(fatigue));
}

TEST(RunFatigueFiles, TheSameSpectrumRunForAnotherDurationIsLeftOut) {
  const RunDir dir;
  ASSERT_TRUE(run_kolmaren(dir.path(), {FLAT, 10, 60.0, 1}));
  age(dir.path() / "random_Q10_b4.txt", 100);
  ASSERT_TRUE(run_kolmaren(dir.path(), {FLAT, 10, 120.0, 2}));
  const results::RunFatigueFiles fatigue = fatigue_of(dir.path());
  ASSERT_EQ(1u, fatigue.files.size());
  EXPECT_EQ("random_Q10_b6p4.txt", fatigue.files[0].file_name);
  EXPECT_EQ(120.0, fatigue.files[0].fit.seconds);
  ASSERT_EQ(1u, fatigue.notes.size());
  EXPECT_EQ("random_Q10_b4.txt: written for 60 s where the newer random_Q10_b6p4.txt was written for 120 s: "
            "from an earlier run; left out",
            fatigue.notes[0]);
}

TEST(RunFatigueFiles, BothExponentsOfOneRunAreKept) {
  const RunDir dir;
  ASSERT_TRUE(run_kolmaren(dir.path(), {FLAT, 10, 60.0, 1}));
  ASSERT_TRUE(run_kolmaren(dir.path(), {FLAT, 10, 60.0, 2}));
  const results::RunFatigueFiles fatigue = fatigue_of(dir.path());
  ASSERT_EQ(2u, fatigue.files.size());
  EXPECT_EQ("random_Q10_b4.txt", fatigue.files[0].file_name);
  EXPECT_EQ("random_Q10_b6p4.txt", fatigue.files[1].file_name);
  EXPECT_TRUE(fatigue.notes.empty());
}

// A typed Q of 93 comes back from the damping ratio as 92.99999999999999:
// the file is random_Q92_b4.txt and vrs.out prints the damping as 0.005.
TEST(RunQ, TypedQ93IsShownAs93) {
  const RunDir dir;
  ASSERT_TRUE(run_kolmaren(dir.path(), {FLAT, 93}));
  const results::RunFatigueFiles fatigue = fatigue_of(dir.path());
  const results::FileText report = results::read_text_file(dir.path() / "vrs.out", "vrs.out");
  const results::RunQ q =
      results::derive_q(results::parse_vrs_out(report.text.value_or("")).damping, results::named_q_whole(fatigue));
  EXPECT_EQ(93.0, results::single_q(q));
  EXPECT_EQ("93", results::q_description(q));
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
      {{"missing"}, 1, "kolmaren-accuracy: missing: not a directory\n"},
      {{"."}, 1, "kolmaren-accuracy: a.psd: cannot open: No such file or directory\n"},
      {{"-x"}, 2, "kolmaren-accuracy: unknown option -x\nusage: kolmaren-accuracy [--summary] [--q Q] [DIR]\n"},
      {{"--q", "0"}, 2, "kolmaren-accuracy: --q needs a Q from 1 to 200\nusage: kolmaren-accuracy [--summary] [--q Q] [DIR]\n"},
      {{"--q", "0x10"}, 2, "kolmaren-accuracy: --q needs a Q from 1 to 200\nusage: kolmaren-accuracy [--summary] [--q Q] [DIR]\n"},
      {{"--q=nan"}, 2, "kolmaren-accuracy: --q needs a Q from 1 to 200\nusage: kolmaren-accuracy [--summary] [--q Q] [DIR]\n"},
      {{"--q", "200.5"}, 2, "kolmaren-accuracy: --q needs a Q from 1 to 200\nusage: kolmaren-accuracy [--summary] [--q Q] [DIR]\n"},
      {{"-q", "10", "--q", "10"}, 2,
       "kolmaren-accuracy: option --q given twice\nusage: kolmaren-accuracy [--summary] [--q Q] [DIR]\n"},
      {{"--summary", "--summary"}, 2,
       "kolmaren-accuracy: option --summary given twice\nusage: kolmaren-accuracy [--summary] [--q Q] [DIR]\n"},
      {{"a", "b"}, 2, "kolmaren-accuracy: one directory at a time\nusage: kolmaren-accuracy [--summary] [--q Q] [DIR]\n"},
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

}  // namespace
}  // namespace kolmaren::accuracy
