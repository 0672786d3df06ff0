// kolmaren with every answer on its command line. A run from options must
// give the console text, standard error, exit status and result files the
// dialogue gives when the same answers are typed (file entry of the same
// PSD), byte for byte, whatever standard input holds; and a command line
// that cannot make a run is refused with status 2 before anything at all
// is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace kolmaren::test_support {
namespace {

// KOLMAREN_SOURCE_DIR comes from the build; the PSD texts are read from the other end-to-end
// cases' directories.
const fs::path CASES = fs::path(KOLMAREN_SOURCE_DIR) / "tests/e2e/cases";

// Read once when the test binary starts, so both runs of a row get the very same bytes.
const std::string FOUR_POINT = read_file(CASES / "file_four_point_q93/profile.txt");
const std::string HEADING_FIRST = read_file(CASES / "file_heading_first/headed.txt");
const std::string HEADING_AFTER = read_file(CASES / "file_odd_count_heading/odd.txt");
// Two breakpoints at one level, from 20 to 2000 Hz.
const std::string FLAT = "20 0.04\n2000 0.04\n";

struct SameRunCase {
  const char* name;
  std::string psd;       // the PSD file's text
  // Goes unchanged into the answers and into --duration, so notation such as "1.5e3" is checked
  // both ways.
  std::string duration;  // as typed, the same text both ways
  // May be written otherwise than the menu label, as "6.40" or "4.0", and must still match menu
  // answer "2" or "1".
  std::string exponent;  // the option's value
  const char* exponent_answer;  // the menu answer the dialogue gets
  // True sends --damping and damping format answer 1; false sends --q and format answer 2.
  bool ratio;            // --damping (format 1) or --q (format 2)
  std::string damping;
  // May be nested and contain a space, as "campaign/flight 1/run"; none of its directories exist
  // before the run.
  std::string out_dir;   // empty: the working directory
};

void PrintTo(const SameRunCase& c, std::ostream* os) { *os << c.name; }

class SameRun : public ::testing::TestWithParam<SameRunCase> {};

TEST_P(SameRun, AsTheDialogueWithTheSameAnswers) {
  const SameRunCase& c = GetParam();
  const std::string psd_name = "input.psd";

  const TempDir dialogue;
  write_file(dialogue / psd_name, c.psd);
  // File entry, PSD name, duration, exponent menu answer, damping format, damping value: the
  // dialogue's six answers in their order.
  const std::string answers = "2\n" + psd_name + "\n" + c.duration + "\n" + c.exponent_answer +
                              "\n" + (c.ratio ? "1" : "2") + "\n" + c.damping + "\n";
  const ChildResult asked = run_child(
      {.program = KOLMAREN_BINARY, .directory = dialogue.path(), .input = answers});
  ASSERT_TRUE(asked.exited);
  // Removed so the dialogue directory's listing holds only result files; the count of 8 below
  // depends on it.
  fs::remove(dialogue / psd_name);

  const TempDir given;
  write_file(given / psd_name, c.psd);
  std::vector<std::string> args = {"--psd",      psd_name,   "--duration", c.duration,
                                   "--exponent", c.exponent, c.ratio ? "--damping" : "--q",
                                   c.damping};
  // Without --out-dir the results go to the working directory, as in duration_zero_in_working_dir.
  if (!c.out_dir.empty()) args.insert(args.end(), {"--out-dir", c.out_dir});
  // Standard input holds answers that would change the run if it read any.
  const ChildResult run = run_child({.program = KOLMAREN_BINARY,
                                     .args = args,
                                     .directory = given.path(),
                                     .input = "1\n3\n5 5\n6 6\n7 7\n1\n1\n1\n0.3\n"});
  ASSERT_TRUE(run.exited);
  // Removed here too, so that with no --out-dir the working directory's listing holds only the
  // results.
  fs::remove(given / psd_name);
  const fs::path out = c.out_dir.empty() ? given.path() : given / c.out_dir;

  EXPECT_EQ(asked.status, run.status);
  EXPECT_EQ(asked.out, run.out);
  // Standard error must match as well, so a problem the dialogue names, as in the heading rows, is
  // named the same way from options.
  EXPECT_EQ(asked.err, run.err);
  const std::vector<std::string> files = listing(dialogue.path());
  // The dialogue is the reference: its eight result files set which names the option run must
  // produce.
  ASSERT_EQ(8u, files.size());
  ASSERT_EQ(files, listing(out));
  for (const std::string& file : files)
    EXPECT_EQ(read_file(dialogue / file), read_file(out / file)) << file;
  // With --out-dir, only the first part of the path may appear in the working directory, e.g.
  // "campaign" for "campaign/flight 1/run".
  if (!c.out_dir.empty()) {
    EXPECT_EQ(std::vector<std::string>{fs::path(c.out_dir).begin()->string()},
              listing(given.path()))
        << "a file outside --out-dir";
  }
}

// Rows pair an exponent value with its menu answer (4 or 4.0 with 1, 6.4 or 6.40 with 2) and cover
// Q, ratio, heading files, duration 0 and exponent notation.
INSTANTIATE_TEST_SUITE_P(
    Cases, SameRun,
    ::testing::Values(
        SameRunCase{"q93_below_itself", FOUR_POINT, "60", "4", "1", false, "93", "run"},
        SameRunCase{"ratio_b6p4_nested_new_dir", FLAT, "3600", "6.4", "2", true, "0.05",
                    "campaign/flight 1/run"},
        SameRunCase{"heading_first_no_breakpoints", HEADING_FIRST, "60", "4", "1", true, "0.05",
                    "out"},
        SameRunCase{"heading_after_odd_count", HEADING_AFTER, "60", "6.40", "2", true, "0.03",
                    "out"},
        SameRunCase{"duration_zero_in_working_dir", FLAT, "0", "4.0", "1", false, "10", ""},
        SameRunCase{"exponent_notation", FLAT, "1.5e3", "4", "1", true, "5e-2", "out"}),
    [](const ::testing::TestParamInfo<SameRunCase>& row) { return std::string(row.param.name); });

// The value after "NAME = " in the console text.
double value_after(const std::string& text, const std::string& name) {
  // Takes the first occurrence; stod skips the blank after "= " and stops at the first character
  // that is not part of the number.
  const size_t at = text.find(name + " = ");
  EXPECT_NE(std::string::npos, at) << name;
  // On a missing name the failure is recorded and 0 returned, so the caller goes on and reports
  // every value.
  return at == std::string::npos ? 0.0 : std::stod(text.substr(at + name.size() + 3));
}

// --units si: the console text and the eight files are the G run's, byte
// for byte, and the overall values follow in m/s², m/s and mm, the G run's
// times 9.80665 m/s² per G and 25.4 mm per inch (the G console prints three
// digits: within half a unit of the third, 0.5 % at worst).
TEST(UnitsSi, AddsTheOverallValuesInSiAndChangesNothingElse) {
  const TempDir work;
  write_file(work / "flat.psd", FLAT);
  const std::vector<std::string> args = {"--psd", "flat.psd", "--duration", "60", "--exponent", "4", "--q", "10"};
  std::vector<std::string> g_args = args, si_args = args;
  // Two output folders in one working directory, so both runs read the same flat.psd.
  g_args.insert(g_args.end(), {"--out-dir", "g"});
  si_args.insert(si_args.end(), {"--out-dir", "si", "--units", "si"});
  const ChildResult g = run_child({.program = KOLMAREN_BINARY, .args = g_args, .directory = work.path()});
  const ChildResult si = run_child({.program = KOLMAREN_BINARY, .args = si_args, .directory = work.path()});
  ASSERT_EQ(0, g.status) << g.err;
  ASSERT_EQ(0, si.status) << si.err;
  // The SI run's console text must begin with the whole G run's text; only what follows is parsed
  // for SI values.
  ASSERT_TRUE(si.out.starts_with(g.out));
  const std::string added = si.out.substr(g.out.size());
  const struct {
    const char* g_name;
    const char* si_name;
    double factor;
    const char* unit;
  } cases[] = {{" Overall Acceleration", " Overall Acceleration", 9.80665, " m/s² RMS"},
               {" Overall Velocity    ", " Overall Velocity    ", 0.0254, " m/s RMS"},
               {" Overall Displacement", " Overall Displacement", 25.4, " mm RMS"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.si_name);
    const double expected = value_after(g.out, c.g_name) * c.factor;
    // The tolerance is relative, 0.5 % of the expected value, covering the G console's three
    // printed digits.
    EXPECT_NEAR(expected, value_after(added, c.si_name), 5e-3 * expected);
    EXPECT_NE(std::string::npos, added.find(c.unit)) << added;
  }
  const std::vector<std::string> files = listing(work / "g");
  ASSERT_EQ(8u, files.size());
  // Every G file must equal the SI run's file of the same name: the units option changes only the
  // console.
  for (const std::string& file : files) EXPECT_EQ(read_file(work / "g" / file), read_file(work / "si" / file)) << file;
}

struct RefusedCase {
  const char* name;
  std::vector<std::string> args;
  std::string says;  // standard error holds this
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class Refused : public ::testing::TestWithParam<RefusedCase> {};

// The directory holds a PSD, a regular file where a directory may be asked for, and a directory
// named like a PSD; standard input is a valid keyboard dialogue, so a refused run that read it
// would write files.
TEST_P(Refused, BeforeAnythingIsWritten) {
  const RefusedCase& c = GetParam();
  const TempDir work;
  write_file(work / "flat.psd", FLAT);
  write_file(work / "taken", "a file where a directory is asked for\n");
  fs::create_directory(work / "folder.psd");
  const ChildResult run = run_child({.program = KOLMAREN_BINARY,
                                     .args = c.args,
                                     .directory = work.path(),
                                     .input = "1\n2\n20 0.04\n2000 0.04\n60\n1\n1\n0.05\n"});
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(2, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_TRUE(run.err.starts_with("kolmaren: ")) << run.err;
  EXPECT_NE(std::string::npos, run.err.find(c.says)) << run.err;
  // Exactly the three prepared entries: no "run" folder and no result file may appear.
  EXPECT_EQ((std::vector<std::string>{"flat.psd", "folder.psd", "taken"}), listing(work.path()))
      << "something was written";
}

// A complete valid command line of option and value pairs at even and odd positions; without()
// relies on this pairing.
const std::vector<std::string> WHOLE = {"--psd", "flat.psd", "--duration", "60",
                                        "--exponent", "4", "--q", "10", "--out-dir", "run"};

// Keeps every pair whose option differs, so removing one option from the ten words leaves eight.
std::vector<std::string> without(const std::string& option) {
  std::vector<std::string> args;
  for (size_t i = 0; i < WHOLE.size(); i += 2)
    if (WHOLE[i] != option) args.insert(args.end(), {WHOLE[i], WHOLE[i + 1]});
  return args;
}

// Appends after the whole command line, so an option already in it appears twice, as in psd_twice.
std::vector<std::string> with(std::vector<std::string> more) {
  std::vector<std::string> args = WHOLE;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The option moves to the end with its new value, e.g. replaced("--exponent", "5") ends with
// "--exponent 5".
std::vector<std::string> replaced(const std::string& option, const std::string& value) {
  std::vector<std::string> args = without(option);
  args.insert(args.end(), {option, value});
  return args;
}

// units_alone passes only --units, so the first complaint expected is the missing --psd.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    ::testing::Values(
        RefusedCase{"no_psd", without("--psd"), "missing --psd"},
        RefusedCase{"no_duration", without("--duration"), "missing --duration"},
        RefusedCase{"no_exponent", without("--exponent"), "missing --exponent"},
        RefusedCase{"no_damping", without("--q"), "missing --damping or --q"},
        RefusedCase{"damping_and_q", with({"--damping", "0.05"}), "--damping and --q"},
        RefusedCase{"psd_twice", with({"--psd", "flat.psd"}), "--psd given twice"},
        RefusedCase{"q_twice", with({"--q", "10"}), "--q given twice"},
        RefusedCase{"exponent_5", replaced("--exponent", "5"), "--exponent is 4 or 6.4"},
        RefusedCase{"duration_word", replaced("--duration", "long"), "--duration"},
        RefusedCase{"q_hexadecimal", replaced("--q", "0x10"), "--q"},
        RefusedCase{"psd_missing", replaced("--psd", "missing.psd"),
                    "--psd missing.psd: cannot open: No such file or directory"},
        RefusedCase{"psd_a_folder", replaced("--psd", "folder.psd"),
                    "--psd folder.psd: cannot open: Is a directory"},
        RefusedCase{"out_dir_a_file", replaced("--out-dir", "taken"), "--out-dir taken"},
        RefusedCase{"operand", with({"answers.txt"}), "answers.txt"},
        RefusedCase{"units_unknown", with({"--units", "mks"}), "--units needs g (G, inch) or si"},
        RefusedCase{"units_alone", {"--units", "si"}, "missing --psd"}),
    [](const ::testing::TestParamInfo<RefusedCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace kolmaren::test_support
