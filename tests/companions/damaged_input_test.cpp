// A damaged input never yields a confident answer: one table of damaged run
// directories run against every companion (each refuses with status 2 and
// names the file), and the verdicts that a damaged or missing file used to
// flip from NOT COVERED to COVERED.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/kolmaren_run.h"
#include "tests/support/temp_dir.h"

namespace kolmaren {
namespace {

namespace fs = std::filesystem;
using test_support::ChildResult;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

// An acceptance level for 60 s and the qualification level, twice the PSD,
// for 7.5 s: +3.01 dB in response, but (20 / 4) log10(2^2 / 8) = -1.51 dB in
// fatigue with b = 4, so the test does not cover the field.
const std::vector<std::pair<double, double>> ACCEPTANCE = {{20, 0.01}, {80, 0.04}, {350, 0.04}, {2000, 0.007}};
// Takes the PSD by value and returns the copy with every level doubled, the qualification level
// run for 7.5 s, which is 60 s divided by 8.
std::vector<std::pair<double, double>> twice(std::vector<std::pair<double, double>> psd) {
  for (auto& [f, level] : psd) level *= 2.0;
  return psd;
}

// The exit status every companion must give when it refuses a damaged run; compare gives
// NOT_COVERED for an intact test that falls short of the field.
constexpr int STOPPED = 2;
constexpr int NOT_COVERED = 1;

// The text of a file with line `line` (from 1) replaced.
std::string with_line(const std::string& text, int line, const std::string& replacement) {
  std::size_t start = 0;
  for (int i = 1; i < line; ++i) start = text.find('\n', start) + 1;
  return text.substr(0, start) + replacement + text.substr(text.find('\n', start));
}

std::string line_of(const std::string& text, int line) {
  // Same walk as with_line, returning the line without its newline.
  std::size_t start = 0;
  for (int i = 1; i < line; ++i) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

// Replaces the value of a two-column file's line, keeping its frequency.
void set_value(const fs::path& file, int line, const std::string& value) {
  const std::string text = read_file(file);
  // Keeps the first column up to its first blank or tab and writes the new value after a single
  // space, so the row's original spacing is not kept.
  const std::string row = line_of(text, line);
  write_file(file, with_line(text, line, row.substr(0, row.find_first_of(" \t")) + " " + value));
}

// The value of a two-column file's line, as printed.
std::string value_of(const fs::path& file, int line) {
  // The last blank-or-tab-separated field, which is the value column in these two-column files.
  const std::string row = line_of(read_file(file), line);
  return row.substr(row.find_last_of(" \t") + 1);
}

// One row of the table: a label for the trace, a change made in place to a copied run directory,
// and the words the refusal on standard error must contain.
struct Damage {
  const char* what;
  std::function<void(const fs::path&)> apply;
  std::vector<std::string> words;  // in the message, after the damaged directory's name
};

// Row 150 of the sweep (about 370 Hz) has a response of several GRMS.
constexpr int ROW = 150;

const std::vector<Damage>& damages() {
  // Built once. Its size and order set the parameters of EveryCompanion, so adding a row adds a
  // test case.
  static const std::vector<Damage> table = {
      {"a fatigue file cut mid-line (truncate -s 3000)",
       [](const fs::path& run) { fs::resize_file(run / "random_Q10_b4.txt", 3000); },
       {"random_Q10_b4.txt", "not whole"}},
      {"a fatigue file cut at a line end",
       [](const fs::path& run) {
         const std::string text = read_file(run / "random_Q10_b6p4.txt");
         std::size_t end = 0;
         // Keeps exactly the first 100 lines, so the file still ends at a line end and only the
         // row count, 100 against vrs.txt's 264, shows the damage.
         for (int i = 0; i < 100; ++i) end = text.find('\n', end) + 1;
         write_file(run / "random_Q10_b6p4.txt", text.substr(0, end));
       },
       {"random_Q10_b6p4.txt", "100 rows where vrs.txt has 264"}},
      {"a vrs.txt value cut to three digits",
       [](const fs::path& run) { set_value(run / "vrs.txt", ROW, value_of(run / "vrs.txt", ROW).substr(0, 4)); },
       {"vrs.txt:150:", "does not fit"}},
      {"a vrs.txt value of 1e308", [](const fs::path& run) { set_value(run / "vrs.txt", ROW, "1e308"); },
       {"vrs.txt:150:", "does not fit"}},
      {"a vrs.txt value of nan", [](const fs::path& run) { set_value(run / "vrs.txt", ROW, "nan"); },
       {"vrs.txt:150:", "'nan' is not a finite number"}},
      {"a fatigue value changed by 1 %",
       [](const fs::path& run) {
         const double x = std::stod(value_of(run / "random_Q10_b6p4.txt", ROW));
         // A 1 % change in one value, written by std::to_string with six decimals, which no longer
         // agrees with the other exponents' values for the same duration.
         set_value(run / "random_Q10_b6p4.txt", ROW, std::to_string(x * 1.01));
       },
       {"random_Q10_b6p4.txt:150:", "another duration"}},
      {"a negative relative displacement", [](const fs::path& run) { set_value(run / "rd_vrs.txt", 7, "-1.0e-02"); },
       {"rd_vrs.txt:7:", "negative"}},
      {"a second damping line in vrs.out",
       [](const fs::path& run) { write_file(run / "vrs.out", read_file(run / "vrs.out") + "\n damping = 0.025 \n"); },
       {"vrs.out:", "a second damping line"}},
      {"a damping of nan",
       [](const fs::path& run) {
         std::string text = read_file(run / "vrs.out");
         // Replaces the first "0.050" with "  nan", also five characters, so the line keeps its
         // width and only the value is wrong.
         text.replace(text.find("0.050"), 5, "  nan");
         write_file(run / "vrs.out", text);
       },
       {"vrs.out:2:", "not a possible damping ratio"}},
      {"a response row of vrs.out changed",
       [](const fs::path& run) {
         std::string text = read_file(run / "vrs.out");
         // Searching from size - 2 skips the final newline and lands on the newline before the
         // last row, so at is where the last row starts.
         const std::size_t at = text.rfind('\n', text.size() - 2) + 1;  // the last row
         text.replace(at, text.size() - at, "   9948.49      1.000      3.000\n");
         write_file(run / "vrs.out", text);
       },
       {"vrs.txt:264:", "does not fit", "vrs.out:"}},
      {"an a.psd level changed", [](const fs::path& run) { set_value(run / "a.psd", 2, "0.09"); },
       {"a.psd:2:", "does not fit"}},
      {"an a.psd breakpoint taken out",
       [](const fs::path& run) {
         const std::string text = read_file(run / "a.psd");
         // Cuts after the next-to-last newline, dropping the last breakpoint: 3 remain while
         // vrs.in still lists 4.
         write_file(run / "a.psd", text.substr(0, text.rfind('\n', text.size() - 2) + 1));
       },
       {"a.psd:", "3 breakpoints where", "vrs.in has 4"}},
      {"vrs.in missing", [](const fs::path& run) { fs::remove(run / "vrs.in"); }, {"vrs.in: cannot open"}},
      {"more rows than the sweep has",
       [](const fs::path& run) {
         std::string text = read_file(run / "vrs.txt");
         // 264 rows plus 300 appended gives the 564 lines the message must state.
         for (int i = 0; i < 300; ++i) text += "10000.000000   1.0\n";
         write_file(run / "vrs.txt", text);
       },
       {"vrs.txt:", "564 lines, more than kolmaren writes (264)"}},
      {"a line of two megabytes",
       [](const fs::path& run) {
         write_file(run / "tsvrs.txt", "5.000000 " + std::string(2 * 1024 * 1024, '1') + "\n" + read_file(run / "tsvrs.txt"));
       },
       {"tsvrs.txt:1:", "2.0 MB on one line"}},
      {"a file of 20 megabytes",
       [](const fs::path& run) { write_file(run / "vrs.out", std::string(20 * 1024 * 1024, ' ')); },
       {"vrs.out:", "20.0 MB, far beyond what kolmaren writes"}},
      {"a FIFO in place of a file",
       [](const fs::path& run) {
         fs::remove(run / "rd_vrs.txt");
         // Reading a FIFO with no writer would block; the 30 s limit and the timed_out check make
         // a companion that opens it fail instead of hanging.
         ASSERT_EQ(::mkfifo((run / "rd_vrs.txt").c_str(), 0600), 0);
       },
       {"rd_vrs.txt:", "a FIFO"}},
      {"a NUL byte inside a vrs.txt number",
       [](const fs::path& run) {
         const std::string value = value_of(run / "vrs.txt", ROW);
         // Overwrites the third character with NUL, keeping the value's length, so the row still
         // looks like two columns.
         set_value(run / "vrs.txt", ROW, value.substr(0, 2) + std::string(1, '\0') + value.substr(3));
       },
       {"vrs.txt:150:", "a NUL byte"}},
      {"vrs.out's overall acceleration changed",
       [](const fs::path& run) {
         std::string text = read_file(run / "vrs.out");
         // Finds the first digit after the label and replaces the number up to the next space.
         const std::size_t value = text.find_first_of("0123456789", text.find("Overall acceleration ="));
         write_file(run / "vrs.out", text.replace(value, text.find(' ', value) - value, "0.500"));
       },
       {"vrs.out:", "overall acceleration 0.500 GRMS where", "a.psd gives"}},
      {"vrs.out's 3-sigma column changed",
       [](const fs::path& run) {
         // The last response row ends in its 3-sigma column, "%10.3lf".
         std::string text = read_file(run / "vrs.out");
         write_file(run / "vrs.out", text.replace(text.size() - 11, 10, "     0.000"));
       },
       {"vrs.out:", "3 sigma 0.000 is not three times", "vrs.txt:264:"}},
      {"rd_vrs.txt of the field run, at half the test's level",
       [](const fs::path& run) {
         // A whole, well-formed file from the sibling field run: only checking it against this
         // run's own PSD can show that it belongs elsewhere.
         fs::copy_file(run / ".." / "field" / "rd_vrs.txt", run / "rd_vrs.txt", fs::copy_options::overwrite_existing);
       },
       {"rd_vrs.txt:", "does not fit", "another run's file"}},
      {"a directory in place of vrs.txt",
       [](const fs::path& run) {
         fs::remove(run / "vrs.txt");
         // The name exists, so only the check of the file's type can refuse it.
         fs::create_directory(run / "vrs.txt");
       },
       {"vrs.txt:", "a directory"}},
  };
  return table;
}

// Fixture whose field and test runs are made once per suite in one temporary directory; dir_ is
// created in SetUpTestSuite and deleted in TearDownTestSuite, and every case copies these runs
// before damaging them.
class DamagedInput : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    // An empty string means the run was made; the exponents 4 and 6.4 yield the random_Q10_b4.txt
    // and random_Q10_b6p4.txt files the table damages.
    ASSERT_EQ(test_support::make_kolmaren_run(KOLMAREN_EXE, at("field"),
                                              {.breakpoints = ACCEPTANCE, .duration_s = 60.0, .exponents = {4.0, 6.4}}),
              "");
    ASSERT_EQ(test_support::make_kolmaren_run(
                  KOLMAREN_EXE, at("test"), {.breakpoints = twice(ACCEPTANCE), .duration_s = 7.5, .exponents = {4.0, 6.4}}),
              "");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static fs::path at(const std::string& name) { return dir_->path() / name; }

  // A fresh copy of a run, named `name`.
  static void copy_run(const std::string& from, const std::string& name) {
    // fs::copy with only the recursive option fails on files that already exist, so the old copy
    // is removed first; this also keeps one case's damage from reaching the next.
    fs::remove_all(at(name));
    fs::copy(at(from), at(name), fs::copy_options::recursive);
  }

  static ChildResult run(const char* program, const std::vector<std::string>& args) {
    // Runs in the shared directory, so the bare run names in the arguments resolve there.
    return test_support::run_child(
        {.program = program, .args = args, .directory = dir_->path(), .limit = std::chrono::seconds(30)});
  }

  static TempDir* dir_;
};

TempDir* DamagedInput::dir_ = nullptr;

// The program and its arguments, with a label for the trace.
struct Companion {
  const char* name;
  const char* program;
  std::vector<std::string> args;  // "damaged" stands for the damaged run
};

std::vector<Companion> companions() {
  std::vector<Companion> list = {
      {"compare, damaged test", KOLMAREN_COMPARE_EXE, {"field", "damaged"}},
      {"compare, damaged field", KOLMAREN_COMPARE_EXE, {"damaged", "test"}},
      {"compare --as-printed", KOLMAREN_COMPARE_EXE, {"field", "damaged", "--as-printed"}},
      {"tailor", KOLMAREN_TAILOR_EXE, {"damaged", "--duration", "120", "--out-dir", "tailored"}},
      {"accuracy", KOLMAREN_ACCURACY_EXE, {"damaged"}},
  };
  // The plot companion is tried only when the build defines a non-empty path for it.
  if (std::string(KOLMAREN_PLOT_EXE).size() > 0) list.push_back({"plot", KOLMAREN_PLOT_EXE, {"damaged", "-o", "page"}});
  return list;
}

// One case of the table per test, so that each stays short under the
// sanitizers.
class EveryCompanion : public DamagedInput, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(EveryCompanion, RefusesTheDamagedRunWithTheFileNamed) {
  {
    const Damage& damage = damages()[GetParam()];
    SCOPED_TRACE(damage.what);
    for (const Companion& companion : companions()) {
      SCOPED_TRACE(companion.name);
      // A fresh copy for each companion, since some damage, such as the FIFO, may be changed or
      // consumed by a run.
      copy_run("test", "damaged");
      damage.apply(at("damaged"));
      const ChildResult result = run(companion.program, companion.args);
      EXPECT_FALSE(result.timed_out);
      EXPECT_EQ(result.status, STOPPED) << result.out.substr(0, 400) << result.err;
      for (const std::string& word : damage.words) {
        // Words that begin with a file name are looked for with the "damaged/" prefix, since the
        // companions name the file by its run directory; others, such as "not whole", are looked
        // for as given.
        const std::string named = word.starts_with("vrs") || word.starts_with("a.psd") || word.starts_with("tsvrs") ||
                                          word.starts_with("rd_") || word.starts_with("random")
                                      ? "damaged/" + word
                                      : word;
        EXPECT_NE(result.err.find(named), std::string::npos) << "'" << named << "' in: " << result.err;
      }
      // No "COVERED" at all, which also rules out "NOT COVERED": a refusal gives no verdict either
      // way.
      EXPECT_EQ(result.out.find("COVERED"), std::string::npos) << result.out.substr(0, 400);
      EXPECT_FALSE(fs::exists(at("tailored")));
      EXPECT_FALSE(fs::exists(at("page.svg")));
      // Cleans up even after a failed expectation, so the next companion starts without earlier
      // output.
      fs::remove_all(at("tailored"));
      fs::remove(at("page.svg"));
      fs::remove(at("page.png"));
    }
  }
}

// One test per table row, indices 0 to size - 1.
INSTANTIATE_TEST_SUITE_P(DamagedInputTable, EveryCompanion, ::testing::Range<std::size_t>(0, damages().size()));

// The verdicts a damaged file used to flip: the test is short at b = 4 by 1.51 dB, and
// neither a lost fatigue file nor a changed value may make it COVERED.
TEST_F(DamagedInput, NoDamageFlipsTheVerdict) {
  // The intact pair sets the baseline that every damaged case below is compared against.
  const ChildResult intact = run(KOLMAREN_COMPARE_EXE, {"field", "test"});
  ASSERT_EQ(intact.status, NOT_COVERED) << intact.err;
  EXPECT_NE(intact.out.find("fatigue b=4       -1.51 dB"), std::string::npos) << intact.out;

  struct Case {
    const char* what;
    std::function<void()> damage;
    std::vector<std::string> args;
    int status;
    const char* verdict;  // in standard output; "" when refused
    const char* told;     // in standard error
  };
  const auto remove_b4 = [](const char* run) {
    // Each call returns a closure that copies the named run to NAME_lost and deletes its b = 4
    // file; the run name is captured as a pointer to a string literal, so it outlives the closure.
    return [run] {
      copy_run(run, std::string(run) + "_lost");
      fs::remove(at(std::string(run) + "_lost") / "random_Q10_b4.txt");
    };
  };
  const Case cases[] = {
      // The exact spectra compute b = 4 from the PSD: no gap, the same verdict.
      {"the test's b = 4 file deleted", remove_b4("test"), {"field", "test_lost"}, NOT_COVERED,
       "fatigue b=4       -1.51 dB", ""},
      {"the field's b = 4 file deleted", remove_b4("field"), {"field_lost", "test"}, NOT_COVERED,
       "fatigue b=4       -1.51 dB", ""},
      // As printed, b = 4 cannot be judged: named, and never status 0.
      {"the test's b = 4 file deleted, as printed", remove_b4("test"), {"field", "test_lost", "--as-printed"},
       NOT_COVERED, "not judged", "fatigue b=4 not judged: test_lost has no fatigue file for it"},
      {"the test's b = 4 file cut",
       [] {
         copy_run("test", "test_cut");
         fs::resize_file(at("test_cut") / "random_Q10_b4.txt", 3000);
       },
       {"field", "test_cut"}, STOPPED, "", "test_cut/random_Q10_b4.txt"},
  };
  // Each case makes its own copy before compare runs. Where verdict or told is "", find returns 0,
  // so that expectation always passes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    const ChildResult result = run(KOLMAREN_COMPARE_EXE, c.args);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_NE(result.out.find(c.verdict), std::string::npos) << result.out.substr(0, 1500);
    EXPECT_NE(result.err.find(c.told), std::string::npos) << result.err;
    // With "Verdict: " in front, a "Verdict: NOT COVERED" line cannot match; only a real COVERED
    // verdict fails here.
    EXPECT_EQ(result.out.find("Verdict: COVERED\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace kolmaren
