// Result-file line formats and the fatigue spectrum file name.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "output/formats.h"
#include "output/result_files.h"
#include "output/result_writers.h"
#include "spectrum/analysis.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kolmaren {
namespace {

// Copies the line's view into a std::string so that EXPECT_EQ compares the bytes and prints them
// when they differ.
std::string text(const Line& line) { return std::string(line.view()); }

// Each case pairs the exact bytes with what a row function returns, so any change in width,
// precision or trailing blank fails a row. For example, 239850000 through fatigue_row reads
// 2.3985e+08, 12346 through vrsin_row reads 1.235e+04, and input_first_row of 0.0001 prints 0.0 at
// one decimal place.
TEST(LineFormats, SingleConversions) {
  struct Case {
    std::string expected;
    Line line;
  } cases[] = {
      {"20.000000       0.04\n", spectrum_row(20, 0.04)},
      {"100.793684 \t 2.3985e+08\n", fatigue_row(100.793684, 239850000)},
      {"5.000000  0.0087148\n", spectrum_row(5, 0.0087148)},
      {"5.000000    1.313e-02\n", rd_vrs_row(5, 0.01313)},
      {"          20    1.235e+04 \n", vrsin_row(20, 12346)},
      {"20.000000     0.0053 \n", apsd_row(20, 0.0053)},
      {"          20       0.0053 \n", vrsin_row(20, 0.0053)},
      {"    100.79      7.931     23.792\n", response_row(100.793684, 7.930534, 3 * 7.930534)},
      {"   9948.49      0.000      0.000\n", response_row(9948.487077, 0, 0)},
      {"\n damping = 0.050 \n\n", damping_line(0.05)},
      {"\n damping = 12.346 \n\n", damping_line(12.3456)},
      {"\n Overall acceleration =      8.899 GRMS\n", overall_acceleration_line(8.899438)},
      {"     20.0    0.010000 \n", input_first_row(20, 0.01)},
      {"      0.0    0.040000 \n", input_first_row(0.0001, 0.04)},
      {"     80.0    0.040000    1.000000     3.010300  \n", input_row(80, 0.04, 1, 3.0103)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, text(c.line));
}

// input_row must write all digits of the widest finite magnitude, followed by its full fraction
// and padding.
TEST(LineFormats, WidestValuesAreWrittenWhole) {
  // The exact decimal value of the double -1.7e308 (Python's Decimal).
  const std::string whole =
      "-169999999999999993883079578865998174333346074304075874502773119193537"
      "7291781605658643300917875847079885722624679831889191699161055933571742"
      "6836996206247363529647463651566046493566304068495784430352436781502855"
      "3272712298986386310828644513212353921123253311675499856875650512437415"
      "429217994623324794855339589632";
  const std::string expected = "   " + whole + ".0    " + whole + ".000000    " + whole +
                               ".000000     " + whole + ".000000  \n";
  // Four copies of whole (310 characters: the sign and 309 digits) plus 42 characters of blanks,
  // fractions and newline make 1282. Checking the size first catches a mistyped digit string
  // before the long comparison.
  ASSERT_EQ(1282u, expected.size());
  EXPECT_EQ(expected, text(input_row(-1.7e308, -1.7e308, -1.7e308, -1.7e308)));
}

// The words printf writes for values that are not finite, as whole words
// between blanks or tabs, and nothing else.
TEST(NonFiniteValues, FoundByTheWordsPrintfWrites) {
  // The false rows show that a word only counts alone: "infinite" and "nanometre" only begin with
  // inf and nan, and 1e+308 is finite. The bare "-inf" shows that a whole line with no separator
  // counts.
  const struct {
    bool expected;
    const char* line;
  } rows[] = {
      {true, "5.000000        nan\n"},
      {true, "5.000000 \t       -nan\n"},
      {true, "     inf       0.04 \n"},
      {true, "-inf"},
      {false, "5.000000      0.001\n"},
      {false, "\n*********Input Parameters************************ \n"},
      {false, "infinite nanometre 1e+308"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.expected, holds_non_finite(row.line)) << row.line;
}

// The cases trace the rule. Q is cut toward zero (16.67 to 16, -10.9 to -10, -0.5 to 0) and held
// to the int range (infinities, 1e300, 2147483647.9). NaN gives 0. Choice 1 gives b4, and every
// other choice shown, 0 and 3 among them, gives b6p4.
TEST(FatigueFileName, NameRule) {
  struct Case {
    double q;
    int choice;
    const char* name;
  } cases[] = {
      {10.0, 1, "random_Q10_b4.txt"},
      {10.0, 2, "random_Q10_b6p4.txt"},
      {16.666666666666668, 1, "random_Q16_b4.txt"},
      {92.99999999999999, 1, "random_Q92_b4.txt"},
      {0.8333333333333334, 1, "random_Q0_b4.txt"},
      {-10.0, 2, "random_Q-10_b6p4.txt"},
      {-10.9, 1, "random_Q-10_b4.txt"},
      {-0.5, 1, "random_Q0_b4.txt"},
      {10.0, 3, "random_Q10_b6p4.txt"},
      {10.0, 0, "random_Q10_b6p4.txt"},
      {INFINITY, 1, "random_Q2147483647_b4.txt"},
      {-INFINITY, 1, "random_Q-2147483648_b4.txt"},
      {NAN, 1, "random_Q0_b4.txt"},
      {1e300, 2, "random_Q2147483647_b6p4.txt"},
      {2147483647.9, 1, "random_Q2147483647_b4.txt"},
      {-2147483648.5, 1, "random_Q-2147483648_b4.txt"},
  };
  for (const Case& c : cases) {
    // The value-initialized params carry the exponent and choice that set_fatigue_choice leaves,
    // and fatigue_file_name reads those two fields.
    AnalysisParameters params{};
    set_fatigue_choice(params, c.choice);
    char name[FILE_NAME_CAPACITY];
    fatigue_file_name(c.q, params.fatigue_exponent, params.fatigue_choice, name);
    EXPECT_STREQ(c.name, name) << "Q " << c.q << " choice " << c.choice;
  }
}

// Typed Q goes through set_damping and back out as params.q. For 93, 99, 105, 117 and 123 the name
// shows one less, which is the truncation of a value just below the integer, like
// 92.99999999999999 in NameRule. For 10, 49 and 100 the name keeps the typed integer.
TEST(FatigueFileName, TypedQThroughTheDampingRatio) {
  struct Case {
    double typed;
    const char* name;
  } cases[] = {{93, "random_Q92_b4.txt"},   {99, "random_Q98_b4.txt"},
               {105, "random_Q104_b4.txt"}, {117, "random_Q116_b4.txt"},
               {123, "random_Q122_b4.txt"}, {10, "random_Q10_b4.txt"},
               {49, "random_Q49_b4.txt"},   {100, "random_Q100_b4.txt"}};
  for (const Case& c : cases) {
    AnalysisParameters params{};
    set_fatigue_choice(params, FATIGUE_CHOICE_EXPONENT_4);
    set_damping(params, 2, c.typed);  // any format but the ratio's: Q
    char name[FILE_NAME_CAPACITY];
    fatigue_file_name(params.q, params.fatigue_exponent, params.fatigue_choice, name);
    EXPECT_STREQ(c.name, name) << "typed Q " << c.typed;
  }
}

// A temporary working directory for tests that create result files.
class InTempDir : public ::testing::Test {
 protected:
  // Moves the process into the temporary directory before the OutputFiles are made, so every
  // result file is created there. The old path is kept for TearDown.
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    files_ = std::make_unique<OutputFiles>();
  }
  // Closes every file first, then restores the working directory so later tests run where they
  // began.
  void TearDown() override {
    close_all(*files_);
    std::filesystem::current_path(old_);
  }
  // Members are destroyed in reverse order, so files_ goes before dir_.
  std::filesystem::path old_;
  test_support::TempDir dir_;
  std::unique_ptr<OutputFiles> files_;
};

TEST_F(InTempDir, BreakpointFilesEchoEveryBreakpointAsEntered) {
  ASSERT_TRUE(open_output_files(*files_));
  // The table is zeroed and then given five entries with n set to match.
  auto table = std::make_unique<BreakpointTable>();
  *table = {};
  // Descending, repeated, zero and negative: written as they are.
  const double freq[] = {100, 50, 50, 0, -10};
  const double level[] = {0.04, 0.04, 0.04, 0.0, -0.04};
  table->n = 5;
  std::copy(freq, freq + 5, table->freq);
  std::copy(level, level + 5, table->level);
  write_breakpoint_files(*files_, *table);
  EXPECT_EQ(OutputFile::State::closed, files_->entry[A_PSD].state);
  EXPECT_EQ(OutputFile::State::closed, files_->entry[VRS_IN].state);
  // The results are only read after finish_result_files succeeds. The next tests show that the
  // earlier contents stand until then.
  ASSERT_TRUE(finish_result_files(*files_));
  EXPECT_EQ("100.000000       0.04 \n50.000000       0.04 \n50.000000       0.04 \n"
            "0.000000          0 \n-10.000000      -0.04 \n",
            test_support::read_file("a.psd"));
  EXPECT_EQ("         100         0.04 \n          50         0.04 \n"
            "          50         0.04 \n           0            0 \n"
            "         -10        -0.04 \n",
            test_support::read_file("vrs.in"));
}

// The files take their names in the order of the entries; when one cannot,
// those placed before it get their earlier files back and no temporary
// file stays.
TEST_F(InTempDir, ARenameThatFailsPutsBackTheEarlierFiles) {
  // Each fixed name already exists with its own earlier text, so each restored file can be told
  // apart.
  for (const char* name : FIXED_RESULT_NAMES) test_support::write_file(name, std::string("earlier ") + name);
  ASSERT_TRUE(open_output_files(*files_));
  // Fills every entry from A_PSD up to, but not including, FATIGUE_FILE.
  for (int id = A_PSD; id < FATIGUE_FILE; ++id) write_text(*files_, static_cast<ResultFile>(id), "new\n");
  // vrs.out comes after a.psd, a.int, vrs.txt and tsvrs.txt.
  std::filesystem::remove("vrs.out");
  // A directory standing in place of vrs.out makes the replacement of that one name fail.
  std::filesystem::create_directory("vrs.out");

  EXPECT_FALSE(finish_result_files(*files_));
  // The failure text names the file and carries the system's reason.
  EXPECT_EQ("cannot finish writing vrs.out: Is a directory", failure_text(files_->first_failure));
  for (const char* name : FIXED_RESULT_NAMES) {
    if (std::string(name) == "vrs.out") continue;
    EXPECT_EQ(std::string("earlier ") + name, test_support::read_file(name)) << name;
  }
  EXPECT_TRUE(std::filesystem::is_directory("vrs.out"));
  std::vector<std::string> names(std::begin(FIXED_RESULT_NAMES), std::end(FIXED_RESULT_NAMES));
  std::sort(names.begin(), names.end());
  // The listing must equal exactly the sorted fixed names, which shows that no temporary file was
  // left and that the blocking directory remains.
  EXPECT_EQ(names, test_support::listing(".")) << "a temporary file stayed";
}

// A complete set replaces the earlier files and leaves nothing else.
TEST_F(InTempDir, CompleteFilesReplaceTheEarlierOnes) {
  for (const char* name : FIXED_RESULT_NAMES) test_support::write_file(name, "earlier");
  ASSERT_TRUE(open_output_files(*files_));
  // Each file gets its own name as its content, so a swapped replacement would show.
  for (int id = A_PSD; id < FATIGUE_FILE; ++id)
    write_text(*files_, static_cast<ResultFile>(id), FIXED_RESULT_NAMES[id]);
  // Until then the earlier files stand.
  EXPECT_EQ("earlier", test_support::read_file("vrs.txt"));

  EXPECT_TRUE(finish_result_files(*files_));
  EXPECT_FALSE(has_failed(*files_));
  for (const char* name : FIXED_RESULT_NAMES) EXPECT_EQ(name, test_support::read_file(name));
  // The listing holds seven entries, the count of FIXED_RESULT_NAMES that the previous test's
  // listing matched, so nothing else was left behind.
  EXPECT_EQ(7u, test_support::listing(".").size());
}

}  // namespace
}  // namespace kolmaren
