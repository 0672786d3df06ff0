// Everyday mistakes, run as a user would: the real binary, answers on
// standard input, input files in a fresh directory. Each row gives the exit
// status, words standard error must contain, and, where one exists, a
// reference run without the mistake that reaches the same values: console
// text and every result file must then be byte for byte the same, so naming
// a problem never changes what the program shows or writes.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::test_support {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// One invocation of the binary: the text fed on standard input, and the files written into the
// run's fresh directory before it starts.
struct Run {
  std::string answers;
  // Name and text pairs; these names are left out of the result listing, so an input file never
  // counts as something the program wrote.
  Files inputs = {};
};

struct Mistake {
  std::string name;
  Run run;
  // The rows expect 0 for the clean run, 1 when a problem is named and the run still goes on, and
  // 2 when the answers end before any analysis.
  int status;
  std::vector<std::string> words;  // each must appear on standard error
  // Compared only when its answers are non-empty; rows such as input_file_missing and
  // keyboard_beyond_5000_pairs leave it empty, and the test stops after the standard error checks.
  Run reference = {};              // no answers: no reference applies
};

// Lets gtest print a row by its name alone in failure messages, not as the bytes of the whole
// struct.
void PrintTo(const Mistake& m, std::ostream* os) { *os << m.name; }

const std::string PROFILE = "20 0.01\n80 0.04\n350 0.04\n2000 0.007\n";
const std::string KEYBOARD = "1\n4\n" + PROFILE;  // answer lines 1 to 6
// Duration 60 s, exponent menu answer 1, damping format 1 (ratio), damping ratio 0.05.
const std::string PARAMS = "60\n1\n1\n0.05\n";    // answer lines 7 to 10

Run from_file(const std::string& text, const std::string& params = PARAMS) {
  return {"2\nprofile.psd\n" + params, {{"profile.psd", text}}};
}

// Frequencies 20, 21, 22, ... at the level 0.01, strictly ascending, so the count is the only
// problem in the 5000-pair rows; pairs(6000) ends at 6019 Hz.
std::string pairs(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::to_string(20 + i) + " 0.01\n";
  return text;
}

std::vector<Mistake> mistakes() {
  return {
      {"clean_run_says_nothing", {KEYBOARD + PARAMS}, 0, {}},

      // Answers.
      {"word_for_a_number",
       {KEYBOARD + "sixty\n1\n1\n0.05\n"},
       1,
       {"the duration (answer line 7): \"sixty\" is not a number; it is taken as 0",
        "\"sixty\" (answer line 7) took the later answers with it: the fatigue exponent (0, "
        "exponent 6.4), the damping format (0, Q), the amplification factor Q (0)"},
       {KEYBOARD + "0\n2\n2\n0\n"}},
      {"typo_inside_a_level",
       {"1\n4\n20 0.01\n80 0.o4\n350 0.04\n2000 0.007\n" + PARAMS},
       1,
       {"the level of breakpoint 2 of 4 (answer line 4): \"0.o4\" is not a number; 0 is used "
        "and \"o4\" is left for the next answer",
        "\"0.o4\" (answer line 4) took the later answers with it: the frequency of breakpoint 3 "
        "of 4 (0), breakpoint 4 (not read, left at 0), the duration (0)"},
       {"1\n4\n20 0.01\n80 0\n0 0\n0 0\n0\n2\n2\n0\n"}},
      {"decimals_for_a_whole_number",
       {"1\n4.0\n" + PROFILE + PARAMS},
       1,
       {"the number of breakpoints (answer line 2): \"4.0\" is not a whole number; 4 is used "
        "and \".0\" is left for the next answer",
        "took the later answers with it: the frequency of breakpoint 1 of 4 (0)",
        "the fatigue exponent (answer line 7): 60 is not one of the choices"},
       {"1\n4\n0 20\n0.01 80\n0.04 350\n0.04 2000\n0.007\n60\n1\n1\n"}},
      {"decimal_comma_in_an_answer",
       {KEYBOARD + "60\n1\n1\n0,05\n"},
       1,
       {"the damping ratio (answer line 10): \"0,05\" is not a number; 0 is used", "decimal comma",
        "the damping ratio 0 is not above 0"},
       {KEYBOARD + "60\n1\n1\n0\n"}},
      {"menu_answers_outside_their_choices",
       from_file(PROFILE, "60\n4\n0\n10\n"),
       1,
       {"the fatigue exponent (answer line 4): 4 is not one of the choices 1 (4.0) and 2 (6.4); "
        "it is taken as exponent 6.4",
        "the damping format (answer line 5): 0 is not one of the choices 1 (damping ratio) and "
        "2 (Q); it is taken as Q"},
       from_file(PROFILE, "60\n2\n2\n10\n")},
      {"input_method_outside_its_choices",
       {"3\nprofile.psd\n" + PARAMS, {{"profile.psd", PROFILE}}},
       1,
       {"the input method (answer line 1): 3 is not one of the choices 1 (keyboard) and 2 "
        "(file); it is taken as file entry"},
       from_file(PROFILE)},

      // Input files.
      {"input_file_missing",
       {"2\nmissing.psd\n2\nprofile.psd\n" + PARAMS, {{"profile.psd", PROFILE}}},
       1,
       {"cannot open the input file \"missing.psd\": No such file or directory"}},
      {"heading_line",
       from_file("Freq(Hz) Level(G^2/Hz)\n" + PROFILE),
       1,
       {"input file \"profile.psd\" line 1: reading stopped at \"Freq(Hz)\" after 0 pairs; the "
        "rest of the file was not read (a heading?",
        "no breakpoints"},
       from_file("")},
      {"comment_line",
       from_file("# qualification level\n" + PROFILE),
       1,
       {"line 1: reading stopped at \"#\" after 0 pairs", "(a comment?"},
       from_file("")},
      {"byte_order_mark",
       from_file("\xEF\xBB\xBF" + PROFILE),
       1,
       {"line 1: reading stopped at \"\\xEF\\xBB\\xBF20\" after 0 pairs", "byte-order mark"},
       from_file("")},
      {"commas_between_columns",
       from_file("20,0.01\n80,0.04\n350,0.04\n2000,0.007\n"),
       1,
       {"line 1: reading stopped at \"20,0.01\" after 1 pair (20 Hz took the level 0 from "
        "before)",
        "(commas between the columns?"},
       from_file("20 0\n")},
      {"semicolons_and_decimal_commas",
       from_file("20;0,01\n80;0,04\n"),
       1,
       {"line 1: reading stopped at \"20;0,01\" after 1 pair", "(semicolons between the columns?",
        "a decimal point instead of a comma"},
       from_file("20 0\n")},
      {"decimal_comma",
       from_file("20 0,01\n80 0,04\n2000 0,04\n"),
       1,
       {"line 1: reading stopped at \"0,01\" after 1 pair", "(a decimal comma?"},
       from_file("20 0\n")},
      {"third_column_of_text",
       from_file("20 0.01 A\n80 0.04 B\n2000 0.04 C\n"),
       1,
       {"line 1: reading stopped at \"A\" after 1 pair", "(a third column?"},
       from_file("20 0.01\n")},
      {"third_column_of_numbers",
       from_file("20 0.01 1\n80 0.04 1\n2000 0.04 1\n"),
       1,
       {"input file \"profile.psd\" line 1 holds three numbers (a third column?)",
        "breakpoint 2 (1 Hz) is not above breakpoint 1 (20 Hz)"},
       from_file("20 0.01 1 80 0.04 1 2000 0.04 1 0.04\n")},
      {"frequency_without_level_at_the_end",
       from_file("20 0.01\n2000 0.04\n3000\n"),
       1,
       {"input file \"profile.psd\" line 3: the file ends with the frequency 3000 without its "
        "level; it took the level 0.04 from before"},
       from_file("20 0.01\n2000 0.04\n3000 0.04\n")},
      {"frequencies_at_or_below_the_floor",
       from_file("0 0.01\n20 0.01\n-5 0.02\n80 0.04\n350 0.04\n2000 0.007\n"),
       1,
       {"input file \"profile.psd\": 2 pairs were left out, their frequency being at or below "
        "0.0001 Hz (the first on line 1: 0 Hz)"},
       from_file(PROFILE)},
      {"file_beyond_5000_pairs",
       from_file(pairs(6000)),
       1,
       {"input file \"profile.psd\": only the first 5000 pairs are kept; 1000 more pairs from "
        "line 5001 on were not read"},
       from_file(pairs(5000))},
      {"keyboard_beyond_5000_pairs",
       {"1\n5001\n" + pairs(5001) + PARAMS},
       1,
       {"only the first 5000 of 5001 breakpoints are kept; the other 1 pair is read and not "
        "used"}},

      // Values no analysis can use.
      {"one_breakpoint",
       {"1\n1\n20 0.04\n" + PARAMS},
       1,
       {"only 1 breakpoint: a PSD needs at least 2", "an empty grid"}},
      {"frequencies_not_ascending",
       from_file("100 0.04\n50 0.04\n80 0.04\n2000 0.04\n"),
       1,
       {"breakpoint 2 (50 Hz) is not above breakpoint 1 (100 Hz); frequencies must ascend"}},
      {"zero_level",
       {"1\n3\n20 0.01\n80 0\n2000 0.01\n" + PARAMS},
       1,
       {"breakpoint 2 has the level 0 G^2/Hz; levels must be numbers above 0",
        "vrs.txt: 264 lines hold values that are not finite (nan or inf), the first at "
        "5.000000 Hz on line 1; cause: a zero or negative level (breakpoint 2)",
        "a.int: "}},
      {"psd_beyond_the_grid",
       {"1\n2\n20 0.01\n10000 0.01\n" + PARAMS},
       1,
       {"the grid of 4999 points from 20 Hz stops at 5019 Hz: the PSD from 5019 to 10000 Hz is "
        "left out of every response"}},
      {"duration_zero", {KEYBOARD + "0\n1\n1\n0.05\n"}, 1, {"the duration 0 s"}},
      {"damping_as_a_percentage",
       {KEYBOARD + "60\n1\n1\n5\n"},
       1,
       {"the damping ratio 5 is 1 or more (overdamped); if 5 % was meant, the ratio is 0.05"}},
      {"damping_ratio_given_as_q",
       {KEYBOARD + "60\n1\n2\n0.05\n"},
       1,
       {"the amplification factor Q 0.05 gives the damping ratio 10, which is 1 or more "
        "(overdamped); if 0.05 is a damping ratio, answer 1 to the damping format"}},
      {"zero_damping_at_a_grid_frequency",
       {"1\n3\n5 0.01\n20 0.04\n500 0.04\n60\n1\n1\n0\n"},
       1,
       {"the damping ratio 0 is not above 0",
        "rd_vrs.txt: 1 line holds values that are not finite (nan or inf), the first at "
        "5.000000 Hz on line 1; cause: zero damping at a grid frequency (5 Hz)"}},

      // Stops without result files.
      {"answers_end_before_the_analysis",
       {"1\n"},
       2,
       {"input ended before the number of breakpoints; no analysis was run"}},
  };
}

// The child's result and what the run left behind; contents[i] is the text of the file listing[i].
struct Outcome {
  ChildResult run;
  std::vector<std::string> listing;   // the result files
  std::vector<std::string> contents;  // of each
};

// Each call gets its own TempDir, so a mistaken run and its reference never see each other's
// files.
Outcome run_in_fresh_directory(const Run& input) {
  const TempDir work;
  std::set<std::string> inputs;
  for (const auto& [name, text] : input.inputs) {
    write_file(work / name, text);
    inputs.insert(name);
  }
  // The child runs in the temporary directory, so names typed as answers resolve to the input
  // files just written and result files land beside them.
  Outcome outcome{
      run_child({.program = KOLMAREN_BINARY, .directory = work.path(), .input = input.answers}),
      {},
      {}};
  for (const std::string& name : listing(work.path())) {
    // Only files the program wrote are kept; a result file with an input's name would be skipped
    // as well.
    if (inputs.count(name) != 0) continue;
    outcome.listing.push_back(name);
    outcome.contents.push_back(read_file(work / name));
  }
  return outcome;
}

// getline drops a final newline, so text ending in "\n" gives no empty last line; an empty line in
// the middle is kept and fails the prefix check below.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class Mistakes : public ::testing::TestWithParam<Mistake> {};

TEST_P(Mistakes, NamedOnStandardErrorWithTheStatusAndNothingElseChanges) {
  const Mistake& m = GetParam();
  const Outcome got = run_in_fresh_directory(m.run);
  // Asserted first: a run that hung or was killed has no exit status worth comparing.
  ASSERT_FALSE(got.run.timed_out);
  ASSERT_TRUE(got.run.exited) << "ended by signal " << got.run.signal;
  const std::string& said = got.run.err;
  EXPECT_EQ(m.status, got.run.status) << said;
  // Only clean_run_says_nothing has no words, and for it standard error must be empty.
  if (m.words.empty()) {
    EXPECT_EQ("", said);
  }
  // Each expected entry is a substring, so a row may list a fragment such as "decimal comma"
  // rather than a whole line.
  for (const std::string& words : m.words)
    EXPECT_NE(std::string::npos, said.find(words)) << "stderr lacks: " << words << "\n" << said;

  // One problem a line, each told once.
  std::set<std::string> told;
  // Every line must carry the program prefix and be unlike every other, so a problem named once
  // per bad pair fails here.
  for (const std::string& line : lines_of(said)) {
    EXPECT_TRUE(line.starts_with("kolmaren: ")) << line;
    EXPECT_TRUE(told.insert(line).second) << "told twice: " << line;
  }

  // The reference's own standard error is never compared, only its console text and result files.
  if (m.reference.answers.empty()) return;
  const Outcome reference = run_in_fresh_directory(m.reference);
  // The whole console text must match, so naming a problem may only add to standard error, never
  // to standard output.
  EXPECT_EQ(reference.run.out, got.run.out) << "console text differs";
  // Asserted because the loop below indexes both contents by the same position and needs equal
  // listings.
  ASSERT_EQ(reference.listing, got.listing) << "other result files";
  for (size_t i = 0; i < got.listing.size(); ++i)
    EXPECT_EQ(reference.contents[i], got.contents[i]) << got.listing[i] << " differs";
}

// Row names become the test names, so each must be unique and made of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Rows, Mistakes, ::testing::ValuesIn(mistakes()),
                         [](const ::testing::TestParamInfo<Mistake>& row) {
                           return row.param.name;
                         });

}  // namespace
}  // namespace kolmaren::test_support
