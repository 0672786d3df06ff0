// Record folders and run directories read back, damaged: one table of
// damages, each applied to a fresh copy of a folder the programs made
// themselves, and run through kolmaren-summary and kolmaren-compare (a
// record folder as a mission's phase, a run directory as the field). Every
// row must stop with status 2, name the file (and the line where there is
// one) on standard error, and give no verdict. The list of run directories
// kolmaren-summary reads from standard input has a table of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/kolmaren_run.h"
#include "tests/support/record_run.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::test_support {
namespace {

namespace fs = std::filesystem;

// The exit status a reader gives when it accepts what it read; the undamaged copies and the
// well-formed standard-input lists expect it.
constexpr int CLEAN = 0;
// The exit status of a refusal. Every damage row requires it. The compare program's verdict on an
// undamaged copy must have any other status.
constexpr int STOPPED = 2;

// PSD breakpoints as (frequency in Hz, level in G^2/Hz) pairs. The "field" and "short" runs use
// them, so "field" is what kolmaren-compare measures each damaged copy against.
const std::vector<std::pair<double, double>> ACCEPTANCE = {{20, 0.01}, {80, 0.04}, {350, 0.04}, {2000, 0.007}};
// Each level is twice ACCEPTANCE's at the same frequencies. The "louder" run uses it, so its
// rd_vrs.txt is a real file of another run.
const std::vector<std::pair<double, double>> LOUDER = {{20, 0.02}, {80, 0.08}, {350, 0.08}, {2000, 0.014}};
// Two channels of other shapes and levels: a's band 10-400 Hz, b's flat and
// louder from 50 Hz up.
const std::vector<std::pair<double, double>> CHANNEL_A = {{10, 0.01}, {40, 0.04}, {200, 0.04}, {400, 0.01}};
const std::vector<std::pair<double, double>> CHANNEL_B = {{50, 0.2}, {800, 0.2}};
// The damage rows rest on this rate: the record header says "rate_hz: 2048", and half of it, 1024
// Hz, is the limit welch.psd may not pass.
constexpr double RATE_HZ = 2048.0;

// The text with the first `from` after `after` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to, std::size_t after = 0) {
  // Searches from `after`. When `from` is missing, the test is marked failed but goes on with the
  // text unchanged, so one missing pattern fails its row without stopping the others.
  const std::size_t at = text.find(from, after);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no '" << from << "' in the file";
    return text;
  }
  return text.replace(at, from.size(), to);
}

// Reads the whole file, passes the text through `change` and writes the result back over the same
// file; every textual damage goes through here.
void edit(const fs::path& file, const std::function<std::string(std::string)>& change) {
  write_file(file, change(read_file(file)));
}

// Line `line` (from 1) of a text, without its end.
std::string line_of(const std::string& text, int line) {
  std::size_t start = 0;
  for (int i = 1; i < line; ++i) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

// Walks to the line as line_of does, but replaces only the line's text and keeps its line end, so
// the file's line count stays the same.
void replace_line(const fs::path& file, int line, const std::string& replacement) {
  edit(file, [&](std::string text) {
    std::size_t start = 0;
    for (int i = 1; i < line; ++i) start = text.find('\n', start) + 1;
    return text.replace(start, text.find('\n', start) - start, replacement);
  });
}

// The regular file is removed first because mkfifo fails on an existing name. A reader opening a
// FIFO for reading waits for a writer, and each damage run checks that no reader timed out.
void make_fifo(const fs::path& file) {
  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
}

// Sets a file's time an hour back, so that the other file is the newer.
void make_older(const fs::path& file) {
  // Measured from now, not from the file's own time, so the file is an hour before the other
  // fatigue file, which was written during this suite's setup or copied since.
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

// Which undamaged folder a row copies: rec/a, a record folder, or field, a run directory. It also
// picks the readers run on the copy.
enum class Source { record, run };

// One row: a name for the trace, the source to copy, the change made to the copy, and texts that
// must each appear somewhere on standard error.
struct Damage {
  const char* what;
  Source source;                              // what the damaged copy starts from
  std::function<void(const fs::path&)> apply;  // on the copy
  std::vector<std::string> words;             // on standard error
};

// A function-local static, built on the first call and then shared by the instantiation and every
// test, which address rows by index.
const std::vector<Damage>& damages() {
  static const std::vector<Damage> table = {
      // A record folder's header against its rows and its PSD.
      {"the record's duration ten times longer", Source::record,
       [](const fs::path& d) { edit(d / "record_spectra.txt", [](std::string t) { return replaced(t, "# duration_s: 4\n", "# duration_s: 40\n"); }); },
       {"damaged/record_spectra.txt line 5: duration_s 40 where the rows' fatigue values"}},
      {"a damping ratio of another Q", Source::record,
       [](const fs::path& d) { edit(d / "record_spectra.txt", [](std::string t) { return replaced(t, "# damping_ratio: 0.05\n", "# damping_ratio: 0.025\n"); }); },
       {"damaged/record_spectra.txt line 4: damping_ratio 0.025 where line 3's q 10 gives 0.05"}},
      {"a rate the rows do not reach", Source::record,
       [](const fs::path& d) { edit(d / "record_spectra.txt", [](std::string t) { return replaced(t, "# rate_hz: 2048\n", "# rate_hz: 4096\n"); }); },
       {"damaged/record_spectra.txt line 6: rate_hz 4096 reaches 153 natural frequencies"}},
      {"another channel's spectra", Source::record,
       [](const fs::path& d) { fs::copy_file(d / ".." / "rec" / "b" / "record_spectra.txt", d / "record_spectra.txt", fs::copy_options::overwrite_existing); },
       {"damaged/record_spectra.txt: a quarter of the rows within damaged/welch.psd's reach", "not of one channel"}},
      {"the spectra file cut mid-number", Source::record,
       [](const fs::path& d) { fs::resize_file(d / "record_spectra.txt", fs::file_size(d / "record_spectra.txt") - 4); },
       {"damaged/record_spectra.txt line ", "the last line is cut"}},
      {"a NUL byte inside a number", Source::record,
       [](const fs::path& d) {
         // Overwrites the second character of the file's last number. The search for the last
         // blank starts just before the final line end, so in a row ending " 0.125\n" the '.'
         // becomes NUL, leaving a NUL byte inside the number.
         edit(d / "record_spectra.txt", [](std::string t) {
           t[t.rfind(' ', t.size() - 2) + 2] = '\0';
           return t;
         });
       },
       {"damaged/record_spectra.txt line ", "a NUL byte"}},
      {"the PSD named is another folder's", Source::record,
       [](const fs::path& d) { edit(d / "record_spectra.txt", [](std::string t) { return replaced(t, "# psd: welch.psd\n", "# psd: ../field/a.psd\n"); }); },
       {"damaged/record_spectra.txt line 8: psd \"../field/a.psd\""}},
      {"a FIFO in the spectra file's place", Source::record, [](const fs::path& d) { make_fifo(d / "record_spectra.txt"); },
       {"damaged/record_spectra.txt: a FIFO"}},
      {"a spectra file of 20 megabytes", Source::record,
       [](const fs::path& d) { write_file(d / "record_spectra.txt", std::string(20 * 1024 * 1024, '#')); },
       {"damaged/record_spectra.txt: 20.0 MB, far beyond"}},
      {"welch.psd with a level of nan", Source::record,
       [](const fs::path& d) {
         // Keeps row 5's frequency and puts "nan" as its level, so the line still has two fields
         // and only the value is wrong.
         const std::string row = line_of(read_file(d / "welch.psd"), 5);
         replace_line(d / "welch.psd", 5, row.substr(0, row.find(' ')) + " nan");
       },
       {"damaged/welch.psd line 5:", "not a frequency and a level above 0"}},
      {"welch.psd with a row twice", Source::record,
       [](const fs::path& d) { replace_line(d / "welch.psd", 5, line_of(read_file(d / "welch.psd"), 4)); },
       {"damaged/welch.psd line 5: frequency", "does not rise"}},
      {"welch.psd cut mid-number", Source::record,
       [](const fs::path& d) { fs::resize_file(d / "welch.psd", fs::file_size(d / "welch.psd") - 3); },
       {"damaged/welch.psd line ", "the last line is cut"}},
      {"welch.psd reaching beyond half the rate", Source::record,
       [](const fs::path& d) { edit(d / "welch.psd", [](std::string t) { return t + "2000 0.001\n"; }); },
       {"damaged/welch.psd line ", "beyond half the record's rate (1024 Hz)"}},
      {"a FIFO in welch.psd's place", Source::record, [](const fs::path& d) { make_fifo(d / "welch.psd"); },
       {"damaged/welch.psd: a FIFO"}},
      // A run directory's files against each other.
      {"vrs.out's overall acceleration changed", Source::run,
       [](const fs::path& d) {
         // Finds the label, then the first digit after it, and replaces the digits up to the next
         // blank with 9.999. The GRMS value then no longer matches a.psd while the layout stays as
         // it was.
         edit(d / "vrs.out", [](std::string t) {
           const std::size_t at = t.find("Overall acceleration =");
           const std::size_t value = t.find_first_of("0123456789", at);
           return t.replace(value, t.find(' ', value) - value, "9.999");
         });
       },
       {"damaged/vrs.out:", "overall acceleration 9.999 GRMS where damaged/a.psd gives"}},
      {"vrs.out's 3-sigma column changed", Source::run,
       [](const fs::path& d) {
         // The last response row ends in its 3-sigma column, "%10.3lf".
         edit(d / "vrs.out", [](std::string t) { return t.replace(t.size() - 11, 10, "    99.999"); });
       },
       {"damaged/vrs.out:", "3 sigma 99.999 is not three times damaged/vrs.txt:264:"}},
      {"rd_vrs.txt of another run", Source::run,
       [](const fs::path& d) { fs::copy_file(d / ".." / "louder" / "rd_vrs.txt", d / "rd_vrs.txt", fs::copy_options::overwrite_existing); },
       {"damaged/rd_vrs.txt:", "does not fit damaged/vrs.txt:", "another run's file"}},
      {"an a.psd level of 0", Source::run,
       [](const fs::path& d) {
         // Row 1 keeps its frequency and gets the level 0, padded like the "%10.5g " field a.psd
         // is written with, so only the value differs.
         const std::string row = line_of(read_file(d / "a.psd"), 1);
         replace_line(d / "a.psd", 1, row.substr(0, row.find(' ')) + "          0 ");
       },
       {"damaged/a.psd:1:", "does not fit"}},
      {"fatigue files of two durations, b=4 the newer", Source::run,
       [](const fs::path& d) {
         // The 30 s run's b6p4 file replaces the 60 s run's own and is then set an hour back, so
         // the 60 s b4 file is the newer of the two.
         fs::copy_file(d / ".." / "short" / "random_Q10_b6p4.txt", d / "random_Q10_b6p4.txt", fs::copy_options::overwrite_existing);
         make_older(d / "random_Q10_b6p4.txt");
       },
       {"damaged: random_Q10_b4.txt was written for 60 s and random_Q10_b6p4.txt for 30 s: fatigue files of two runs"}},
      {"fatigue files of two durations, b=6.4 the newer", Source::run,
       [](const fs::path& d) {
         // The same mixed pair, but the b4 file is set back, so the 30 s b6p4 file is the newer.
         // Both orders must give the same message naming both durations.
         fs::copy_file(d / ".." / "short" / "random_Q10_b6p4.txt", d / "random_Q10_b6p4.txt", fs::copy_options::overwrite_existing);
         make_older(d / "random_Q10_b4.txt");
       },
       {"damaged: random_Q10_b4.txt was written for 60 s and random_Q10_b6p4.txt for 30 s: fatigue files of two runs"}},
  };
  return table;
}

// Builds once per test suite a temporary directory holding one record folder and three run
// directories. The rows copy and damage these but never change them in place.
class Folders : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The directory and the first failure message are static, so every test of the suite shares
    // them; the pointer is deleted again in TearDownTestSuite.
    dir_ = new TempDir;
    RecordRun record;
    record.rate_hz = RATE_HZ;
    // 2^13 = 8192 samples at 2048 Hz make 4 s, the duration_s 4 that the first damage row
    // multiplies by ten.
    record.samples_log2 = 13;  // 4 s
    // Channel a is the one copied as the damaged record folder. Channel b supplies the other
    // channel's spectra for the row that swaps them in.
    record.channels = {{"a", CHANNEL_A, 1}, {"b", CHANNEL_B, 2}};
    // Q 10 and exponents 4 and 6.4 are the values mission.toml below states, so an undamaged copy
    // fits the mission.
    record.options = {"--q", "10", "--exponents", "4,6.4", "--df", "16"};
    // An empty string means success. Any text is kept, the later run steps are skipped, and SetUp
    // fails every test with it.
    setup_error_ = make_record_run(KOLMAREN_RECORD_EXE, dir_->path(), "rec", record);
    // Makes the run directory `name` unless an earlier step has already failed, so the first
    // failure is the one reported.
    const auto run = [](const char* name, const std::vector<std::pair<double, double>>& psd, double seconds,
                        std::vector<double> exponents) {
      if (setup_error_.empty()) {
        setup_error_ = make_kolmaren_run(KOLMAREN_BINARY, at(name),
                                         {.breakpoints = psd, .duration_s = seconds, .exponents = exponents});
      }
    };
    // The run each compare reads and the source of the run-directory rows, which rely on its
    // random_Q10_b4.txt and random_Q10_b6p4.txt.
    run("field", ACCEPTANCE, 60.0, {4.0, 6.4});
    run("louder", LOUDER, 60.0, {4.0});
    // 30 s with exponent 6.4 only: it supplies a random_Q10_b6p4.txt of another duration for the
    // two mixed-fatigue rows.
    run("short", ACCEPTANCE, 30.0, {6.4});
    // One phase, "road", names the damaged copy as its run for 60 s, the length of field's run, so
    // kolmaren-compare reads the damaged record folder through the mission.
    write_file(at("mission.toml"), "q = 10\nexponents = [4, 6.4]\n[[phase]]\nname = \"road\"\nrun = \"damaged\"\n"
                                   "duration = 60\n");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // Each test fails at once with the setup message instead of running against a half-built
  // directory.
  void SetUp() override { ASSERT_EQ(setup_error_, ""); }

  // The suite's directory is also every child's working directory, so the relative names passed to
  // the programs match these paths.
  static fs::path at(const std::string& name) { return dir_->path() / name; }

  // A fresh copy named "damaged" of the source the row starts from.
  static void fresh_copy(Source source) {
    // Removes what an earlier row or reader left, such as a FIFO or a 20 MB file, so every reader
    // of every row starts from the undamaged source.
    fs::remove_all(at("damaged"));
    // A record row copies channel a's folder only. From the copy, ../rec/b is the other channel
    // and ../field the field run.
    fs::copy(source == Source::record ? at("rec/a") : at("field"), at("damaged"), fs::copy_options::recursive);
  }

  // Runs with the suite's directory as working directory, so "damaged", "field" and "mission.toml"
  // resolve, and stops the child after 60 s.
  static ChildResult run(const char* program, const std::vector<std::string>& args, const std::string& input = "") {
    return run_child({.program = program, .args = args, .directory = dir_->path(), .input = input,
                      .limit = std::chrono::seconds(60)});
  }

  // The programs that read the damaged copy, and how.
  static std::vector<std::pair<const char*, std::vector<std::string>>> readers(Source source) {
    // For a record folder, kolmaren-compare sees the damaged copy only through mission.toml's
    // phase.
    if (source == Source::record) {
      return {{KOLMAREN_SUMMARY_EXE, {"damaged"}}, {KOLMAREN_COMPARE_EXE, {"--mission", "mission.toml", "field"}}};
    }
    // A run directory is compared directly against field.
    return {{KOLMAREN_SUMMARY_EXE, {"damaged"}}, {KOLMAREN_COMPARE_EXE, {"damaged", "field"}}};
  }

  static TempDir* dir_;
  static std::string setup_error_;
};

TempDir* Folders::dir_ = nullptr;
std::string Folders::setup_error_;

// The copies as made are read whole: the checks refuse the damage, not the
// folders.
TEST_F(Folders, UndamagedCopiesAreReadWhole) {
  // Both sources are checked so the damage rows' refusals can be laid to the damage: copying alone
  // must still give a complete summary and a verdict.
  for (const Source source : {Source::record, Source::run}) {
    SCOPED_TRACE(source == Source::record ? "record folder" : "run directory");
    fresh_copy(source);
    const ChildResult summary = run(KOLMAREN_SUMMARY_EXE, {"damaged"});
    EXPECT_EQ(summary.status, CLEAN) << summary.err;
    EXPECT_NE(summary.out.find(",complete\n"), std::string::npos) << summary.out;
    // Only the compare reader is taken from readers(); the summary reader was just run above.
    const auto compare = readers(source).back();
    const ChildResult verdict = run(compare.first, compare.second);
    // Any status but STOPPED passes here; what is checked is that a verdict is given, not which
    // one.
    EXPECT_NE(verdict.status, STOPPED) << verdict.err;
    EXPECT_NE(verdict.out.find("Verdict:"), std::string::npos) << verdict.out.substr(0, 400);
  }
}

// Parameterised by row index into damages(); it shares the suite setup and helpers of Folders.
class EveryDamage : public Folders, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(EveryDamage, StopsNamingTheFileAndGivesNoVerdict) {
  const Damage& damage = damages()[GetParam()];
  SCOPED_TRACE(damage.what);
  for (const auto& [program, args] : readers(damage.source)) {
    SCOPED_TRACE(program);
    // The copy is made and damaged again for each reader, so the second reader never sees what the
    // first may have left behind.
    fresh_copy(damage.source);
    damage.apply(at("damaged"));
    const ChildResult result = run(program, args);
    // A reader stuck on a FIFO shows up here as a timeout rather than as a wrong status.
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, STOPPED) << result.err;
    for (const std::string& word : damage.words) {
      EXPECT_NE(result.err.find(word), std::string::npos) << "'" << word << "' in: " << result.err;
    }
    // Neither a compare verdict nor a complete summary row may be printed alongside the refusal.
    EXPECT_EQ(result.out.find("COVERED"), std::string::npos) << result.out.substr(0, 400);
    EXPECT_EQ(result.out.find(",complete"), std::string::npos) << result.out;
  }
}

// One test per table row, indices 0 to size - 1, so adding a row adds a test.
INSTANTIATE_TEST_SUITE_P(FoldersTable, EveryDamage, ::testing::Range<std::size_t>(0, damages().size()));

// The list of run directories on standard input: bounded, and a NUL byte
// or a line no path can be refuses the rest, with the line named.
TEST_F(Folders, TheSummarysListIsBoundedAndNamesWhatItRefuses) {
  // The FIFO is named as a run in the last case. mkfifo fails if the name exists, so the file is
  // removed at the end.
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  // One list on standard input and what must come of it: exit status, how many CSV rows follow the
  // header, and a text on standard error.
  struct Case {
    const char* what;
    std::string input;
    int status;
    int rows;          // CSV rows after the header
    const char* told;  // on standard error; "" for nothing
  };
  const Case cases[] = {
      {"two runs, a carriage return and an empty line", "field\r\n\nfield\n", CLEAN, 2, ""},
      {"the last line without its end", "field\nfield", CLEAN, 2, ""},
      {"NUL bytes, as from /dev/zero", std::string(64 * 1024, '\0'), STOPPED, 0,
       "kolmaren-summary: standard input line 1: a NUL byte"},
      {"a NUL byte after a good line", "field\nfie" + std::string(1, '\0') + "ld\n", STOPPED, 1,
       "kolmaren-summary: standard input line 2: a NUL byte"},
      {"a line longer than any path", "field\n" + std::string(5000, 'd') + "\nfield\n", STOPPED, 1,
       "kolmaren-summary: standard input line 2: longer than 4096 bytes"},
      {"a FIFO named as a run", "fifo\n", STOPPED, 1, "kolmaren-summary: damaged: fifo: not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With "-", kolmaren-summary reads its list of run directories from standard input instead of
    // its arguments.
    const ChildResult result = run(KOLMAREN_SUMMARY_EXE, {"-"}, c.input);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(count_lines(result.out), 1 + c.rows) << result.out;
    // An empty `told` means standard error must be wholly empty, not merely lacking some text.
    if (std::string(c.told).empty()) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_NE(result.err.find(c.told), std::string::npos) << result.err;
    }
  }
  fs::remove(at("fifo"));
}

}  // namespace
}  // namespace kolmaren::test_support
