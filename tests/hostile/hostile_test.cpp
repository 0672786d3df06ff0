// Bad input of every kind, end to end: the real binary in a fresh directory,
// answers on standard input, a time limit. Each row says what must come of
// it: exit status, each line on standard error, key console texts and
// which result files exist with how many lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace kolmaren::test_support {
namespace {

namespace fs = std::filesystem;

// Answers that lead to a normal analysis.
const std::string PARAMS = "60\n1\n1\n0.05\n";  // 60 s, exponent 4.0, ratio 0.05
// 20 Hz and 2000 Hz at 0.04 G^2/Hz: two breakpoints, the fewest the rows accept without the "needs
// at least 2" line.
const std::string TWO_POINTS = "20 0.04\n2000 0.04\n";
// Keyboard entry (method 1) of 2 breakpoints followed by the pairs; the rows append PARAMS or
// altered parameters to it.
const std::string KEYBOARD_TWO = "1\n2\n" + TWO_POINTS;

// Matched exactly, blanks and tab included, by occurrences(). Every row expects the banner exactly
// once.
const char* const BANNER_TITLE = " kolmaren  ver 1.1, June 20, 2008\t\n";
// Printed before each method answer is read. A row expects it twice when one file name failed and
// the question came again.
const char* const METHOD_QUESTION = " Select data input method \n 1=keyboard  2=file       \n";
// Printed for each input file that cannot be opened. Rows give the count 0 where no file attempt
// may fail.
const char* const FILE_ERROR = "Input file error \n";
// The count rows with 0, -3, 1 or a word expect it once; 5000 and input ending before the count
// expect it not at all.
const char* const COUNT_ERROR = "Input error \n";
// The rows with breakpoints out of order expect it once. A repeated 20 Hz expects it never, though
// standard error names the repeat.
const char* const ASCEND_WARNING = " Error:  frequencies must ascend. \n";
// The rows with -0 or the keyboard's special values expect it never; the row ending in -10 and
// -0.04 expects it twice in one stretch.
const char* const NEGATIVE_WARNING = " all input numbers must be > 0.\n";
// Expected once when a count above 5000 is typed. It is expected never for exactly 5000 or for a
// file of more pairs, which standard error reports instead.
const char* const ONLY_5000 = " Only the first 5000 breakpoints are kept. \n";
// The console must end with it after an analysis and must not show it when nothing was analysed.
const char* const KEY_PROMPT = "\n Press any key to exit";
// After an input file error: a line holding one blank, then the question again.
const std::string ASKED_AGAIN = std::string(FILE_ERROR) + " \n" + METHOD_QUESTION;

// How a line on standard error begins that counts the lines of a result
// file holding values that are not finite.
std::string non_finite(const std::string& file, int lines) {
  // non_finite("vrs.out", 1) gives "vrs.out: 1 line holds values that are not finite", and
  // non_finite("vrs.txt", 264) gives "vrs.txt: 264 lines hold values that are not finite".
  return file + ": " + std::to_string(lines) + (lines == 1 ? " line holds" : " lines hold") +
         " values that are not finite";
}

// How the line begins that names a PSD reaching beyond the grid of 4999
// points from 20 Hz.
const char* const GRID_CUT_AT_5019_HZ = "the grid of 4999 points from 20 Hz stops at 5019 Hz: the PSD from 5019 to ";

// One line of a.psd, as the C library writes it.
std::string apsd_line(double freq, double level) {
  // %lf gives six decimals and %10.5g pads the level to ten characters. So apsd_line(20, 0.04) is
  // "20.000000", a blank, six blanks, "0.04" and then " \n".
  char text[1024];
  std::snprintf(text, sizeof text, "%lf %10.5g \n", freq, level);
  return text;
}

// `count` lines, each one rising by 1 Hz at level 0.01. pairs(3, 20) is "20 0.01\n21 0.01\n22
// 0.01\n", and pairs(5000, 20) ends at 5019 Hz.
std::string pairs(int count, int first_hz) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::to_string(first_hz + i) + " 0.01\n";
  return text;
}

// A relative path of exactly `length` characters through folders of 95.
std::string long_path(size_t length) {
  // Each folder adds 96 characters, so no single name exceeds 100. For 300: three folders (288),
  // then 12 'f'. For 259: two folders (192), then 67 'f'. Only the whole length differs between
  // the rows.
  std::string path;
  while (length - path.size() > 100) path += std::string(95, 'd') + "/";
  return path + std::string(length - path.size(), 'f');
}

// Bytes of no text format: a PNG signature and then a spread of all values.
std::string binary_bytes() {
  // 37 is odd, so every 256 consecutive values of i give each byte exactly once; 4096 bytes repeat
  // that 16 times. The signature's first byte is the "\x89" that standard error quotes.
  std::string bytes = "\x89PNG\r\n\x1a\n";
  for (int i = 0; i < 4096; ++i) bytes.push_back(static_cast<char>((i * 37 + 11) % 256));
  return bytes;
}

// What the working directory holds after the run.
struct Results {
  bool analysed;        // false: nothing at all was created
  int breakpoints;      // lines of a.psd and vrs.in
  int grid;             // lines of a.int
  std::string fatigue;  // name of the fatigue spectrum file
};

// A row expecting this must leave the working directory listing unchanged and the console without
// the key prompt.
const Results NO_ANALYSIS{false, 0, 0, ""};
Results analysed(int breakpoints, int grid, std::string fatigue) {
  return {true, breakpoints, grid, std::move(fatigue)};
}

// A console text and how often it must appear; AT_LEAST_ONCE for any number.
struct Shown {
  std::string text;
  // 0 demands the text never appears; a positive count demands exactly that many, overlapping
  // matches included.
  int times;
};
// -1 cannot be a count, so it marks "at least one".
constexpr int AT_LEAST_ONCE = -1;

// The expected beginning of a result file. Only as many characters as `text` holds are compared;
// the rest of the file may hold anything.
struct FileStart {
  std::string name;
  std::string text;
};

// One end-to-end row. The fields with defaults may be left out of a row, and the test checks every
// field in a fresh directory.
struct HostileCase {
  std::string name;
  // Everything written to standard input, one answer per line; when it runs out, the program meets
  // the end of input.
  std::string answers;
  // Empty in most keyboard rows. Otherwise it creates files in the working directory before the
  // run, and these belong to the listing the no-analysis check compares against.
  std::function<void(const fs::path&)> prepare;
  // As this table pairs them: 0 with no lines on standard error, 1 with an analysis and warnings,
  // 2 with no analysis and nothing created.
  int status;
  // Standard error line by line: how each begins after "kolmaren: ". The
  // exit status and the problems are the contract of README's exit statuses.
  std::vector<std::string> errors;
  Results results;
  std::vector<Shown> console = {};
  std::vector<FileStart> file_starts = {};
  bool unreadable_input = false;  // prepare made a file this user must not read
};

// Rows of vrs.txt, tsvrs.txt, rd_vrs.txt and the fatigue file, the same in every analysed row of
// the table.
constexpr int SWEEP_ROWS = 264;

// vrs.out: damping block 4 lines, input heading 3 and its rows (the first
// row always), overall block 2, response heading 5, one row per sweep row.
int vrs_out_lines(int breakpoints) { return 4 + 3 + std::max(breakpoints, 1) + 2 + 5 + SWEEP_ROWS; }

// Rows are grouped by the comments inside. Each row's `name` becomes its test name, so names must
// stay unique.
std::vector<HostileCase> hostile_cases() {
  // The returned lambda copies name and text, since the test calls it long after this function has
  // returned.
  auto file = [](std::string name, std::string text) {
    return [=](const fs::path& work) { write_file(work / name, text); };
  };
  // Each long path is built once and used both as the file written and as the answer naming it, so
  // the two always match.
  const std::string path300 = long_path(300);
  const std::string path259 = long_path(259);
  // Read as pairs: (nan, 0.04), (20, nan), (inf, 0.04), (-0, 0.04), (1e308, 1e308). Dropping the
  // nan and -0 frequencies leaves the three breakpoints the row's a.psd start shows.
  std::string special_file_text = "nan 0.04 20 nan inf 0.04 -0 0.04 1e308 1e308\n";
  // As the grid message states, 4999 points from 20 Hz reach 5019 Hz. In the same way, the 20 to
  // 2000 Hz rows expect 1980 lines of a.int and the 20 to 3000 Hz row 2980.
  return {
      // An answer that is not a number, at every question.
      {"method_word_is_then_the_file_name",
       "pairs.txt\n" + PARAMS,
       file("pairs.txt", TWO_POINTS),
       1,
       {"the input method (answer line 1): \"pairs.txt\" is not a number; it is taken as 0, file "
        "entry",
        "\"pairs.txt\" (answer line 1) took the later answers with it: the input file name "
        "(\"pairs.txt\")"},
       analysed(2, 1980, "random_Q10_b4.txt"),
       {{METHOD_QUESTION, 1}, {" Input filename \n", 1}, {FILE_ERROR, 0}}},
      {"method_word_names_no_file",
       "x\n" + KEYBOARD_TWO + PARAMS,
       nullptr,
       1,
       {"the input method (answer line 1): \"x\" is not a number; it is taken as 0, file entry",
        "cannot open the input file \"x\": No such file or directory",
        "\"x\" (answer line 1) took the later answers with it: the input file name (\"x\")"},
       analysed(2, 1980, "random_Q10_b4.txt"),
       {{ASKED_AGAIN, 1}, {METHOD_QUESTION, 2}}},
      // From a word in the keyboard entry on, no answer is taken any more.
      {"count_word",
       "1\nx\n" + TWO_POINTS + PARAMS,
       nullptr,
       1,
       {"the number of breakpoints (answer line 2): \"x\" is not a number; it is taken as 0",
        "no breakpoints: a PSD needs at least 2",
        "\"x\" (answer line 2) took the later answers with it: the duration (0), the fatigue "
        "exponent (0, ",
        non_finite("vrs.out", 1), non_finite("random_Q0_b6p4.txt", 264)},
       analysed(0, 0, "random_Q0_b6p4.txt"),
       {{COUNT_ERROR, 1},
        {"\n Enter amplification factor Q (typically 10) ", 1},
        {"\n  Q=0.000000 \n", 1},
        {"\n fe=6.400000 \n", 1}},
       {{"vrs.out", "\n damping =   inf \n\n"}}},
      {"level_word",
       "1\n2\n20 x\n2000 0.04\n" + PARAMS,
       nullptr,
       1,
       {"the level of breakpoint 1 of 2 (answer line 3): \"x\" is not a number; it is taken as 0",
        "breakpoint 2 has the frequency 0 Hz; frequencies must be numbers above 0",
        "breakpoint 1 has the level 0 G^2/Hz; levels must be numbers above 0 (also breakpoint 2)",
        "breakpoint 2 (0 Hz) is not above breakpoint 1 (20 Hz); frequencies must ascend",
        "\"x\" (answer line 3) took the later answers with it: breakpoint 2 (not read, left at 0), "
        "the dur",
        non_finite("vrs.out", 3), non_finite("random_Q0_b6p4.txt", 264)},
       analysed(2, 0, "random_Q0_b6p4.txt"),
       {{ASCEND_WARNING, 1}},
       {{"a.psd", apsd_line(20, 0) + apsd_line(0, 0)}}},
      {"duration_word",
       KEYBOARD_TWO + "x\n1\n1\n0.05\n",
       nullptr,
       1,
       {"the duration (answer line 5): \"x\" is not a number; it is taken as 0",
        "\"x\" (answer line 5) took the later answers with it: the fatigue exponent (0, exponent "
        "6.4), the",
        non_finite("vrs.txt", 264), non_finite("tsvrs.txt", 264), non_finite("vrs.out", 265),
        non_finite("random_Q0_b6p4.txt", 264)},
       analysed(2, 1980, "random_Q0_b6p4.txt"),
       {{"\n  Q=0.000000 \n", 1}}},
      {"exponent_word",
       KEYBOARD_TWO + "60\nx\n1\n0.05\n",
       nullptr,
       1,
       {"the fatigue exponent (answer line 6): \"x\" is not a number; it is taken as 0, exponent "
        "6.4",
        "\"x\" (answer line 6) took the later answers with it: the damping format (0, Q), the "
        "amplificatio",
        non_finite("vrs.txt", 264), non_finite("tsvrs.txt", 264), non_finite("vrs.out", 265),
        non_finite("random_Q0_b6p4.txt", 264)},
       analysed(2, 1980, "random_Q0_b6p4.txt"),
       {{"\n fe=6.400000 \n", 1}}},
      {"damping_format_word",
       KEYBOARD_TWO + "60\n1\nx\n0.05\n",
       nullptr,
       1,
       {"the damping format (answer line 7): \"x\" is not a number; it is taken as 0, Q",
        "\"x\" (answer line 7) took the later answers with it: the amplification factor Q (0)",
        non_finite("vrs.txt", 264), non_finite("tsvrs.txt", 264), non_finite("vrs.out", 265),
        non_finite("random_Q0_b4.txt", 264)},
       analysed(2, 1980, "random_Q0_b4.txt"),
       {{"\n Enter amplification factor Q (typically 10) ", 1}}},
      {"damping_ratio_word",
       KEYBOARD_TWO + "60\n1\n1\nx\n",
       nullptr,
       1,
       {"the damping ratio (answer line 8): \"x\" is not a number; it is taken as 0"},
       analysed(2, 1980, "random_Q2147483647_b4.txt"),
       {{"\n  Q=inf \n", 1}}},
      {"q_word",
       KEYBOARD_TWO + "60\n1\n2\nx\n",
       nullptr,
       1,
       {"the amplification factor Q (answer line 8): \"x\" is not a number; it is taken as 0",
        non_finite("vrs.txt", 264), non_finite("tsvrs.txt", 264), non_finite("vrs.out", 265),
        non_finite("random_Q0_b4.txt", 264)},
       analysed(2, 1980, "random_Q0_b4.txt"),
       {{"\n  Q=0.000000 \n", 1}}},

      // End of input at every question.
      {"ends_before_method",
       "",
       nullptr,
       2,
       {"input ended before the input method; no analysis was run"},
       NO_ANALYSIS,
       {{METHOD_QUESTION, 1}}},
      {"ends_before_file_name",
       "2\n",
       nullptr,
       2,
       {"input ended before the input file name; no analysis was run"},
       NO_ANALYSIS,
       {{" Input filename \n", 1}}},
      {"ends_after_a_failed_file",
       "2\nmissing.txt\n",
       nullptr,
       2,
       {"cannot open the input file \"missing.txt\": No such file or directory",
        "input ended before the input method; no analysis was run"},
       NO_ANALYSIS,
       {{ASKED_AGAIN, 1}, {METHOD_QUESTION, 2}}},
      {"ends_before_count",
       "1\n",
       nullptr,
       2,
       {"input ended before the number of breakpoints; no analysis was run"},
       NO_ANALYSIS,
       {{" How Many Breakpoints (minimum=2)? \n", 1}, {COUNT_ERROR, 0}}},
      {"ends_before_first_level",
       "1\n2\n20\n",
       nullptr,
       1,
       {"input ended before the level of breakpoint 1 of 2; the values not read are 0",
        "breakpoint 2 has the frequency 0 Hz; frequencies must be numbers above 0",
        "breakpoint 1 has the level 0 G^2/Hz; levels must be numbers above 0 (also breakpoint 2)",
        "breakpoint 2 (0 Hz) is not above breakpoint 1 (20 Hz); frequencies must ascend",
        "input ended before the duration; it is taken as 0",
        "input ended before the fatigue exponent; it is taken as 0, exponent 6.4",
        "input ended before the damping format; Q is asked for",
        "input ended before the amplification factor Q; it is taken as 0", non_finite("vrs.out", 3),
        non_finite("random_Q0_b6p4.txt", 264)},
       analysed(2, 0, "random_Q0_b6p4.txt"),
       {}},
      {"ends_before_second_pair",
       "1\n2\n20 0.04\n",
       nullptr,
       1,
       {"input ended before the frequency of breakpoint 2 of 2; the values not read are 0",
        "breakpoint 2 has the frequency 0 Hz; frequencies must be numbers above 0",
        "breakpoint 2 has the level 0 G^2/Hz; levels must be numbers above 0",
        "breakpoint 2 (0 Hz) is not above breakpoint 1 (20 Hz); frequencies must ascend",
        "input ended before the duration; it is taken as 0",
        "input ended before the fatigue exponent; it is taken as 0, exponent 6.4",
        "input ended before the damping format; Q is asked for",
        "input ended before the amplification factor Q; it is taken as 0", non_finite("vrs.out", 3),
        non_finite("random_Q0_b6p4.txt", 264)},
       analysed(2, 0, "random_Q0_b6p4.txt"),
       {}},
      {"ends_before_duration",
       KEYBOARD_TWO,
       nullptr,
       1,
       {"input ended before the duration; it is taken as 0",
        "input ended before the fatigue exponent; it is taken as 0, exponent 6.4",
        "input ended before the damping format; Q is asked for",
        "input ended before the amplification factor Q; it is taken as 0",
        non_finite("vrs.txt", 264), non_finite("tsvrs.txt", 264), non_finite("vrs.out", 265),
        non_finite("random_Q0_b6p4.txt", 264)},
       analysed(2, 1980, "random_Q0_b6p4.txt"),
       {}},
      {"ends_before_exponent",
       KEYBOARD_TWO + "60\n",
       nullptr,
       1,
       {"input ended before the fatigue exponent; it is taken as 0, exponent 6.4",
        "input ended before the damping format; Q is asked for",
        "input ended before the amplification factor Q; it is taken as 0",
        non_finite("vrs.txt", 264), non_finite("tsvrs.txt", 264), non_finite("vrs.out", 265),
        non_finite("random_Q0_b6p4.txt", 264)},
       analysed(2, 1980, "random_Q0_b6p4.txt"),
       {}},
      {"ends_before_damping_format",
       KEYBOARD_TWO + "60\n1\n",
       nullptr,
       1,
       {"input ended before the damping format; Q is asked for",
        "input ended before the amplification factor Q; it is taken as 0",
        non_finite("vrs.txt", 264), non_finite("tsvrs.txt", 264), non_finite("vrs.out", 265),
        non_finite("random_Q0_b4.txt", 264)},
       analysed(2, 1980, "random_Q0_b4.txt"),
       {}},
      {"ends_before_damping_ratio",
       KEYBOARD_TWO + "60\n1\n1\n",
       nullptr,
       1,
       {"input ended before the damping ratio; it is taken as 0"},
       analysed(2, 1980, "random_Q2147483647_b4.txt"),
       {}},
      {"ends_before_q",
       KEYBOARD_TWO + "60\n1\n2\n",
       nullptr,
       1,
       {"input ended before the amplification factor Q; it is taken as 0",
        non_finite("vrs.txt", 264), non_finite("tsvrs.txt", 264), non_finite("vrs.out", 265),
        non_finite("random_Q0_b4.txt", 264)},
       analysed(2, 1980, "random_Q0_b4.txt"),
       {}},

      // Input files that hold no breakpoints, or cannot be read at all.
      {"empty_file",
       "2\nempty.txt\n" + PARAMS,
       file("empty.txt", ""),
       1,
       {"no breakpoints: a PSD needs at least 2", non_finite("random_Q10_b4.txt", 264)},
       analysed(0, 0, "random_Q10_b4.txt"),
       {{"      0.0    0.000000 \n", 1}}},
      {"binary_file",
       "2\nbinary.dat\n" + PARAMS,
       file("binary.dat", binary_bytes()),
       1,
       {"input file \"binary.dat\" line 1: reading stopped at \"\\x89PNG\" after 0 pairs; the rest "
        "of the fil",
        "no breakpoints: a PSD needs at least 2", non_finite("random_Q10_b4.txt", 264)},
       analysed(0, 0, "random_Q10_b4.txt"),
       {}},
      {"heading_first",
       "2\nheading.txt\n" + PARAMS,
       file("heading.txt", "Freq Level\n" + TWO_POINTS),
       1,
       {"input file \"heading.txt\" line 1: reading stopped at \"Freq\" after 0 pairs; the rest of "
        "the file ",
        "no breakpoints: a PSD needs at least 2", non_finite("random_Q10_b4.txt", 264)},
       analysed(0, 0, "random_Q10_b4.txt"),
       {}},
      // A device is not read at all (/dev/zero would never end); a file of
      // zero bytes longer than any item is read no further than its limit.
      {"zero_bytes_device_then_file",
       "2\n/dev/zero\n2\nzeros.bin\n" + PARAMS,
       [](const fs::path& work) { write_file(work / "zeros.bin", std::string(3 << 20, '\0')); },
       1,
       {"cannot open the input file \"/dev/zero\": it is a character device, not a regular file",
        "input file \"zeros.bin\" line 1: reading stopped at "
        "\"\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00",
        "no breakpoints: a PSD needs at least 2", non_finite("random_Q10_b4.txt", 264)},
       analysed(0, 0, "random_Q10_b4.txt"),
       {{ASKED_AGAIN, 1}, {METHOD_QUESTION, 2}}},
      // Blanks without end are not read for ever: past 2^24 in a row the
      // input counts as ended, in a file (named) as in the answers.
      {"blanks_beyond_the_limit_in_a_file",
       "2\nblanks.psd\n" + PARAMS,
       [](const fs::path& work) {
         write_file(work / "blanks.psd", "20 0.04\n" + std::string((1 << 24) + 1, ' ') + "\n2000 0.04\n");
       },
       1,
       {"input file \"blanks.psd\" line 2: more than 16777216 blanks in a row; the rest of the file was not read",
        "only 1 breakpoint: a PSD needs at least 2", non_finite("random_Q10_b4.txt", 264)},
       analysed(1, 0, "random_Q10_b4.txt"),
       {}},
      {"blank_lines_beyond_the_limit_in_the_answers",
       std::string((1 << 24) + 1, '\n') + KEYBOARD_TWO + PARAMS,
       nullptr,
       2,
       {"input ended before the input method; no analysis was run"},
       NO_ANALYSIS,
       {{METHOD_QUESTION, 1}}},
      {"numbers_without_blanks",
       "2\nrun.txt\n" + PARAMS,
       [](const fs::path& work) {
         // 2,000,000 copies of "-1" make 4,000,000 bytes with no blank. Standard error quotes the
         // first 40 characters, then "...".
         std::string minus_ones;
         for (int i = 0; i < 2000000; ++i) minus_ones += "-1";
         write_file(work / "run.txt", minus_ones);
       },
       1,
       {"input file \"run.txt\" line 1: reading stopped at "
        "\"-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1-1...\" a",
        "no breakpoints: a PSD needs at least 2", non_finite("random_Q10_b4.txt", 264)},
       analysed(0, 0, "random_Q10_b4.txt"),
       {}},
      {"folder_as_file",
       "2\nfolder\n" + KEYBOARD_TWO + PARAMS,
       [](const fs::path& work) { fs::create_directory(work / "folder"); },
       1,
       {"cannot open the input file \"folder\": Is a directory"},
       analysed(2, 1980, "random_Q10_b4.txt"),
       {{ASKED_AGAIN, 1}, {METHOD_QUESTION, 2}}},
      {"unreadable_file",
       "2\nsecret.txt\n" + KEYBOARD_TWO + PARAMS,
       [](const fs::path& work) {
         write_file(work / "secret.txt", TWO_POINTS);
         // The owner may write but not read; unreadable_input makes the test run the program as a
         // user these bits bind.
         fs::permissions(work / "secret.txt", fs::perms::owner_write);
       },
       1,
       {"cannot open the input file \"secret.txt\": Permission denied"},
       analysed(2, 1980, "random_Q10_b4.txt"),
       {{ASKED_AGAIN, 1}},
       {},
       true},
      {"name_of_300_characters",
       "2\n" + path300 + "\n" + KEYBOARD_TWO + PARAMS,
       file(path300, TWO_POINTS),
       1,
       {"cannot open the input file \"dddddddddddddddddddddddddddddddddddddddd...\": File name too "
        "long"},
       analysed(2, 1980, "random_Q10_b4.txt"),
       {{ASKED_AGAIN, 1}, {METHOD_QUESTION, 2}}},
      // Endless unusable file names (`yes | kolmaren`) end after 1000 attempts.
      {"endless_bad_file_names",
       [] {
         // 1200 answers of "y": the first is the method (not a number, so file entry), and the
         // rest are tried as file names until the 1000th failure ends the run. That gives
         // FILE_ERROR 1000 times but the question again only 999 times.
         std::string text;
         for (int i = 0; i < 1200; ++i) text += "y\n";
         return text;
       }(),
       nullptr,
       2,
       {"the input method (answer line 1): \"y\" is not a number; it is taken as 0, file entry",
        "cannot open the input file \"y\": No such file or directory",
        "\"y\" (answer line 1) took the later answers with it: the input file name (\"y\")",
        "1000 input files in a row could not be opened; no analysis was run"},
       NO_ANALYSIS,
       {{FILE_ERROR, 1000}, {ASKED_AGAIN, 999}}},
      // Longer than any item the reader keeps: still one answer, one attempt.
      {"name_of_9000_characters",
       "2\n" + std::string(9000, 'n') + "\n" + KEYBOARD_TWO + PARAMS,
       nullptr,
       1,
       {"cannot open the input file \"nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn...\": File name too "
        "long"},
       analysed(2, 1980, "random_Q10_b4.txt"),
       {{ASKED_AGAIN, 1}, {METHOD_QUESTION, 2}}},
      {"name_of_259_characters",
       "2\n" + path259 + "\n" + PARAMS,
       file(path259, TWO_POINTS),
       0,
       {},
       analysed(2, 1980, "random_Q10_b4.txt"),
       {{FILE_ERROR, 0}}},
      {"frequency_without_level_at_the_end",
       "2\nshort.txt\n" + PARAMS,
       file("short.txt", "20 0.01 2000 0.04 3000"),
       1,
       {"input file \"short.txt\" line 1: the file ends with the frequency 3000 without its level; "
        "it took"},
       analysed(3, 2980, "random_Q10_b4.txt"),
       {},
       {{"a.psd", apsd_line(20, 0.01) + apsd_line(2000, 0.04) + apsd_line(3000, 0.04)}}},
      {"file_of_100000_pairs",
       "2\nmany.txt\n" + PARAMS,
       file("many.txt", pairs(100000, 20)),
       1,
       {"input file \"many.txt\": only the first 5000 pairs are kept; 95000 more pairs from line "
        "5001 on w"},
       analysed(5000, 4999, "random_Q10_b4.txt"),
       {{ONLY_5000, 0}},
       {{"a.psd", apsd_line(20, 0.01) + apsd_line(21, 0.01)}}},
      // Not a number is skipped as a frequency (it is not above the floor),
      // kept as a level; -0 is skipped. Both skipped pairs are named.
      {"file_of_special_values",
       "2\nspecial.txt\n" + PARAMS,
       file("special.txt", special_file_text),
       1,
       {"input file \"special.txt\": 2 pairs were left out, their frequency being at or below "
        "0.0001 Hz (the first on line 1: nan Hz)",
        "breakpoint 2 has the frequency inf Hz; frequencies must be numbers above 0",
        "breakpoint 1 has the level nan G^2/Hz; levels must be numbers above 0",
        non_finite("a.psd", 2), non_finite("vrs.in", 2), GRID_CUT_AT_5019_HZ, non_finite("a.int", 4999),
        non_finite("vrs.txt", 264), non_finite("tsvrs.txt", 264), non_finite("vrs.out", 268),
        non_finite("rd_vrs.txt", 264), non_finite("random_Q10_b4.txt", 264)},
       analysed(3, 4999, "random_Q10_b4.txt"),
       {},
       {{"a.psd", apsd_line(20, std::stod("nan")) + apsd_line(std::stod("inf"), 0.04) +
                      apsd_line(1e308, 1e308)}}},

      // Breakpoint counts.
      {"count_0",
       "1\n0\n" + PARAMS,
       nullptr,
       1,
       {"no breakpoints: a PSD needs at least 2", non_finite("random_Q10_b4.txt", 264)},
       analysed(0, 0, "random_Q10_b4.txt"),
       {{COUNT_ERROR, 1}}},
      {"count_negative",
       "1\n-3\n" + PARAMS,
       nullptr,
       1,
       {"no breakpoints: a PSD needs at least 2", non_finite("random_Q10_b4.txt", 264)},
       analysed(0, 0, "random_Q10_b4.txt"),
       {{COUNT_ERROR, 1}}},
      {"count_1",
       "1\n1\n20 0.04\n" + PARAMS,
       nullptr,
       1,
       {"only 1 breakpoint: a PSD needs at least 2", non_finite("random_Q10_b4.txt", 264)},
       analysed(1, 0, "random_Q10_b4.txt"),
       {{COUNT_ERROR, 1}}},
      {"count_5000",
       "1\n5000\n" + pairs(5000, 20) + PARAMS,
       nullptr,
       0,
       {},
       analysed(5000, 4999, "random_Q10_b4.txt"),
       {{ONLY_5000, 0}, {COUNT_ERROR, 0}}},
      // The pair beyond the table is read, so the answers after it are the
      // parameters (Q 10, exponent 4.0).
      {"count_5001",
       "1\n5001\n" + pairs(5001, 20) + PARAMS,
       nullptr,
       1,
       {"the number of breakpoints: only the first 5000 of 5001 breakpoints are kept; the other 1 "
        "pair i"},
       analysed(5000, 4999, "random_Q10_b4.txt"),
       {{ONLY_5000 + std::string(" Enter Points (free-format) \n"), 1}, {"\n  Q=10.000000 \n", 1}}},
      {"count_int_max",
       "1\n2147483647\n" + TWO_POINTS,
       nullptr,
       1,
       {"the number of breakpoints: only the first 5000 of 2147483647 breakpoints are kept; the "
        "other 21",
        "input ended before the frequency of breakpoint 3 of 2147483647; the values not read are 0",
        "breakpoint 3 has the frequency 0 Hz; frequencies must be numbers above 0 (also "
        "breakpoints 4, 5",
        "breakpoint 3 has the level 0 G^2/Hz; levels must be numbers above 0 (also breakpoints 4, "
        "5, 6, ",
        "breakpoint 3 (0 Hz) is not above breakpoint 2 (2000 Hz); frequencies must ascend (also "
        "breakpoi",
        "input ended before the duration; it is taken as 0",
        "input ended before the fatigue exponent; it is taken as 0, exponent 6.4",
        "input ended before the damping format; Q is asked for",
        "input ended before the amplification factor Q; it is taken as 0",
        non_finite("vrs.out", 5000), non_finite("random_Q0_b6p4.txt", 264)},
       analysed(5000, 0, "random_Q0_b6p4.txt"),
       {{ONLY_5000, 1}, {ASCEND_WARNING, 1}}},

      // Values no PSD has.
      {"special_values_from_the_keyboard",
       "1\n4\nnan 0.04\n20 nan\ninf 0.04\n-0 0.04\n" + PARAMS,
       nullptr,
       1,
       {"breakpoint 1 has the frequency nan Hz; frequencies must be numbers above 0 (also "
        "breakpoints 3,",
        "breakpoint 2 has the level nan G^2/Hz; levels must be numbers above 0",
        non_finite("a.psd", 3), non_finite("vrs.in", 3), non_finite("vrs.out", 3),
        non_finite("random_Q10_b4.txt", 264)},
       analysed(4, 0, "random_Q10_b4.txt"),
       {{ASCEND_WARNING, 1}, {NEGATIVE_WARNING, 0}}},
      {"huge_values",
       "1\n2\n20 1e308\n1e308 1e308\n" + PARAMS,
       nullptr,
       1,
       {GRID_CUT_AT_5019_HZ, non_finite("vrs.txt", 233), non_finite("tsvrs.txt", 233), non_finite("vrs.out", 234),
        non_finite("random_Q10_b4.txt", 264)},
       analysed(2, 4999, "random_Q10_b4.txt"),
       {}},
      {"negative_zero_is_kept",
       "1\n2\n-0 0.04\n2000 -0\n" + PARAMS,
       nullptr,
       1,
       {"breakpoint 1 has the frequency -0 Hz; frequencies must be numbers above 0",
        "breakpoint 2 has the level -0 G^2/Hz; levels must be numbers above 0",
        non_finite("vrs.out", 1)},
       analysed(2, 1999, "random_Q10_b4.txt"),
       {{NEGATIVE_WARNING, 0}, {ASCEND_WARNING, 0}},
       {{"a.psd", "-0.000000       0.04 \n2000.000000         -0 \n"}}},
      {"descending",
       "1\n3\n100 0.04\n50 0.04\n80 0.04\n" + PARAMS,
       nullptr,
       1,
       {"breakpoint 2 (50 Hz) is not above breakpoint 1 (100 Hz); frequencies must ascend",
        non_finite("vrs.out", 1), non_finite("random_Q10_b4.txt", 264)},
       analysed(3, 0, "random_Q10_b4.txt"),
       {{ASCEND_WARNING, 1}}},
      {"repeated",
       "1\n3\n20 0.04\n20 0.04\n2000 0.04\n" + PARAMS,
       nullptr,
       1,
       {"breakpoint 2 (20 Hz) is not above breakpoint 1 (20 Hz); frequencies must ascend",
        non_finite("vrs.out", 2)},
       analysed(3, 1980, "random_Q10_b4.txt"),
       {{ASCEND_WARNING, 0}}},
      {"negative_last",
       "1\n2\n20 0.04\n-10 -0.04\n" + PARAMS,
       nullptr,
       1,
       {"breakpoint 2 has the frequency -10 Hz; frequencies must be numbers above 0",
        "breakpoint 2 has the level -0.04 G^2/Hz; levels must be numbers above 0",
        "breakpoint 2 (-10 Hz) is not above breakpoint 1 (20 Hz); frequencies must ascend",
        non_finite("vrs.out", 2), non_finite("random_Q10_b4.txt", 264)},
       analysed(2, 0, "random_Q10_b4.txt"),
       {{std::string(ASCEND_WARNING) + NEGATIVE_WARNING + "-10-0.04" + NEGATIVE_WARNING +
             "-10-0.04 Enter duration (sec) \n",
         1}}},

      // Parameters no test rig uses.
      {"damping_ratio_0",
       KEYBOARD_TWO + "60\n1\n1\n0\n",
       nullptr,
       1,
       {"the damping ratio 0 is not above 0; a damping ratio lies between 0 and 1"},
       analysed(2, 1980, "random_Q2147483647_b4.txt"),
       {{"\n  Q=inf \n", 1}}},
      {"damping_ratio_negative",
       KEYBOARD_TWO + "60\n1\n1\n-0.05\n",
       nullptr,
       1,
       {"the damping ratio -0.05 is not above 0; a damping ratio lies between 0 and 1"},
       analysed(2, 1980, "random_Q-10_b4.txt"),
       {{"\n  Q=-10.000000 \n", 1}}},
      {"damping_ratio_huge",
       KEYBOARD_TWO + "60\n1\n1\n1e308\n",
       nullptr,
       1,
       {"the damping ratio 1e+308 is 1 or more (overdamped)", non_finite("vrs.txt", 264),
        non_finite("tsvrs.txt", 264), non_finite("vrs.out", 264),
        non_finite("random_Q0_b4.txt", 264)},
       analysed(2, 1980, "random_Q0_b4.txt"),
       {{"\n  Q=0.000000 \n", 1}}},
      {"q_0",
       KEYBOARD_TWO + "60\n1\n2\n0\n",
       nullptr,
       1,
       {"the amplification factor Q 0 gives the damping ratio inf; Q must be above 0.5",
        non_finite("vrs.txt", 264), non_finite("tsvrs.txt", 264), non_finite("vrs.out", 265),
        non_finite("random_Q0_b4.txt", 264)},
       analysed(2, 1980, "random_Q0_b4.txt"),
       {{"\n  Q=0.000000 \n", 1}},
       {{"vrs.out", "\n damping =   inf \n\n"}}},
      {"duration_0",
       KEYBOARD_TWO + "0\n1\n1\n0.05\n",
       nullptr,
       1,
       {"the duration 0 s is not a time above 0; the fatigue spectrum means nothing"},
       analysed(2, 1980, "random_Q10_b4.txt"),
       {},
       {{"random_Q10_b4.txt", "5.000000 \t          0\n5.146511 \t          0\n"}}},
      {"duration_negative",
       KEYBOARD_TWO + "-60\n1\n1\n0.05\n",
       nullptr,
       1,
       {"the duration -60 s is not a time above 0; the fatigue spectrum means nothing"},
       analysed(2, 1980, "random_Q10_b4.txt"),
       {},
       {{"random_Q10_b4.txt", "5.000000 \t -"}}},
      {"exponent_0",
       KEYBOARD_TWO + "60\n0\n1\n0.05\n",
       nullptr,
       1,
       {"the fatigue exponent (answer line 6): 0 is not one of the choices 1 (4.0) and 2 (6.4); it "
        "is ta"},
       analysed(2, 1980, "random_Q10_b6p4.txt"),
       {{"\n fe=6.400000 \n", 1}}},
      {"exponent_3",
       KEYBOARD_TWO + "60\n3\n1\n0.05\n",
       nullptr,
       1,
       {"the fatigue exponent (answer line 6): 3 is not one of the choices 1 (4.0) and 2 (6.4); it "
        "is ta"},
       analysed(2, 1980, "random_Q10_b6p4.txt"),
       {{"\n fe=6.400000 \n", 1}}},
      {"exponent_negative",
       KEYBOARD_TWO + "60\n-1\n1\n0.05\n",
       nullptr,
       1,
       {"the fatigue exponent (answer line 6): -1 is not one of the choices 1 (4.0) and 2 (6.4); "
        "it is t"},
       analysed(2, 1980, "random_Q10_b6p4.txt"),
       {{"\n fe=6.400000 \n", 1}}},
      {"exponent_beyond_int",
       KEYBOARD_TWO + "60\n99999999999\n1\n0.05\n",
       nullptr,
       1,
       {"the fatigue exponent (answer line 6): 2147483647 is not one of the choices 1 (4.0) and 2 "
        "(6.4);"},
       analysed(2, 1980, "random_Q10_b6p4.txt"),
       {{"\n fe=6.400000 \n", 1}}},
  };
}

// Resumes one character after each match, so overlapping matches count: occurrences("aaaa", "aa")
// is 3.
int occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// Failure messages name the row.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class Hostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, EndsAsExpected) {
  const HostileCase& c = GetParam();
  // A new working directory per row, so each row's listing and result files are its own.
  const TempDir work;
  if (c.prepare) c.prepare(work.path());
  // The program reads the whole `answers` text on standard input and runs in the working
  // directory, where relative file names in the answers resolve.
  Child child{.program = KOLMAREN_BINARY, .directory = work.path(), .input = c.answers};
  if (c.unreadable_input) {
    // Root reads every file: run as a user the permissions apply to, in a
    // working directory that user may write.
    fs::permissions(work.path(), fs::perms::all);
    child.permissions_apply = true;
  }
  // Taken after prepare, so a no-analysis row passes only if the run adds or removes nothing.
  const std::vector<std::string> before = listing(work.path());

  const ChildResult outcome = run_child(child);
  // When run_child reports it could not set up the child as asked, such as running as another
  // user, the row is skipped, not failed.
  if (!outcome.not_set_up.empty()) GTEST_SKIP() << outcome.not_set_up;

  // Stops the row here: after a timeout or a signal, the output below could not be judged.
  ASSERT_FALSE(outcome.timed_out) << "no end within the time limit";
  ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.signal;
  EXPECT_EQ(c.status, outcome.status);
  std::vector<std::string> said;
  // Splits standard error at each line end without keeping an empty last piece: "a\nb\n" gives
  // {"a", "b"}, "a\nb" gives the same, and an empty text gives none.
  for (size_t start = 0; start < outcome.err.size();) {
    const size_t end = outcome.err.find('\n', start);
    said.push_back(outcome.err.substr(start, end - start));
    start = end == std::string::npos ? outcome.err.size() : end + 1;
  }
  // Fatal, so the loop below never indexes past either list; on a mismatch the whole of standard
  // error is printed.
  ASSERT_EQ(c.errors.size(), said.size()) << outcome.err;
  // Rows give only how each line begins, which is why many expected texts stop mid-word; the
  // program's name is put in front here.
  for (size_t i = 0; i < said.size(); ++i)
    EXPECT_TRUE(said[i].starts_with("kolmaren: " + c.errors[i]))
        << "line " << i + 1 << ": " << said[i] << "\nexpected: " << c.errors[i];
  EXPECT_EQ(1, occurrences(outcome.out, BANNER_TITLE));
  for (const Shown& shown : c.console) {
    const int seen = occurrences(outcome.out, shown.text);
    // AT_LEAST_ONCE accepts any positive count; every other value must match exactly, 0 included.
    if (shown.times == AT_LEAST_ONCE)
      EXPECT_GE(seen, 1) << "console lacks: " << shown.text;
    else
      EXPECT_EQ(shown.times, seen) << "console text: " << shown.text;
  }

  const Results& r = c.results;
  // Without an analysis, the directory must list exactly what prepare left, and no key prompt may
  // be shown.
  if (!r.analysed) {
    EXPECT_EQ(before, listing(work.path())) << "a file was created";
    EXPECT_EQ(0, occurrences(outcome.out, KEY_PROMPT));
  } else {
    // a.psd and vrs.in hold one line per breakpoint, and the four sweep files 264 each. vrs.out
    // follows vrs_out_lines: for 2 breakpoints 4+3+2+2+5+264 = 280, and for 0, max(0, 1) gives
    // 279.
    const std::vector<std::pair<std::string, int>> lines = {
        {"a.psd", r.breakpoints},     {"vrs.in", r.breakpoints},
        {"a.int", r.grid},            {"vrs.txt", SWEEP_ROWS},
        {"tsvrs.txt", SWEEP_ROWS},    {"rd_vrs.txt", SWEEP_ROWS},
        {r.fatigue, SWEEP_ROWS},      {"vrs.out", vrs_out_lines(r.breakpoints)}};
    for (const auto& [name, count] : lines) {
      // Fatal for the row: a missing result file ends the checks at once.
      ASSERT_TRUE(fs::exists(work.path() / name)) << name;
      EXPECT_EQ(count, count_lines(read_file(work.path() / name))) << name;
    }
    const std::string& console = outcome.out;
    // Only the last 200 characters are shown, or fewer when the console is shorter.
    EXPECT_TRUE(console.ends_with(KEY_PROMPT))
        << "console ends: "
        << console.substr(console.size() - std::min<size_t>(200, console.size()));
  }
  for (const FileStart& start : c.file_starts) {
    const std::string text = read_file(work.path() / start.name);
    // A file shorter than the expected start yields a shorter substring, so the comparison fails.
    EXPECT_EQ(start.text, text.substr(0, start.text.size())) << start.name;
  }
}

// Each test takes its row's name, which googletest requires to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Hostile, ::testing::ValuesIn(hostile_cases()),
                         [](const ::testing::TestParamInfo<HostileCase>& row) {
                           return row.param.name;
                         });

}  // namespace
}  // namespace kolmaren::test_support
