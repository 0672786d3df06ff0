// Reading answers, breakpoint entry and its checks, the parameter questions,
// all on an in-memory console.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "dialogue/breakpoint_entry.h"
#include "dialogue/console.h"
#include "dialogue/parameters.h"
#include "dialogue/problem_log.h"

namespace kolmaren {
namespace {

// scan_double reads as scanf's %lf does: blanks, tabs and newlines are skipped, inf, nan and hex
// such as 0x10 are taken, and a number ends at the first character that cannot continue it, so 2,5
// yields 2 and leaves ,5 waiting.
TEST(Scanner, ScanfStyleDoubles) {
  StringSource in(" 20\t0.01\n1e3 -5 inf nan 0x10 2,5 x");
  Scanner scan(in);
  double v = -1.0;
  for (double expected : {20.0, 0.01, 1000.0, -5.0}) {
    ASSERT_EQ(ReadResult::value, scan.scan_double(v));
    EXPECT_EQ(expected, v);
  }
  ASSERT_EQ(ReadResult::value, scan.scan_double(v));
  EXPECT_TRUE(std::isinf(v));
  ASSERT_EQ(ReadResult::value, scan.scan_double(v));
  EXPECT_TRUE(std::isnan(v));
  ASSERT_EQ(ReadResult::value, scan.scan_double(v));
  EXPECT_EQ(16.0, v);
  ASSERT_EQ(ReadResult::value, scan.scan_double(v));
  EXPECT_EQ(2.0, v);
  // The comma is not a number: the value keeps what it held, the comma stays.
  EXPECT_EQ(ReadResult::not_a_number, scan.scan_double(v));
  // A failed scan consumes nothing, so asking again meets the same comma.
  EXPECT_EQ(ReadResult::not_a_number, scan.scan_double(v));
  EXPECT_EQ(2.0, v);
  std::string word;
  // scan_word takes the whole blank-separated item, and with it clears the way to the next one.
  ASSERT_EQ(ReadResult::value, scan.scan_word(word));
  EXPECT_EQ(",5", word);
  ASSERT_EQ(ReadResult::value, scan.scan_word(word));
  EXPECT_EQ("x", word);
  EXPECT_EQ(ReadResult::end_of_input, scan.scan_double(v));
  EXPECT_EQ(2.0, v);
}

// The extract_ calls read as stream extraction does, stopping where a number of their type ends
// and leaving the rest, so 1.5 gives the int 1 and then the double .5.
TEST(Scanner, StreamExtraction) {
  StringSource in("12 1.5 -3 99999999999 abc 2.5e1 inf");
  Scanner scan(in);
  int i = 7;
  ASSERT_EQ(ReadResult::value, scan.extract_int(i));
  EXPECT_EQ(12, i);
  ASSERT_EQ(ReadResult::value, scan.extract_int(i));  // takes the 1 of 1.5
  EXPECT_EQ(1, i);
  double d = 9.0;
  ASSERT_EQ(ReadResult::value, scan.extract_double(d));  // the rest, .5
  EXPECT_EQ(0.5, d);
  ASSERT_EQ(ReadResult::value, scan.extract_int(i));
  EXPECT_EQ(-3, i);
  ASSERT_EQ(ReadResult::value, scan.extract_int(i));
  // 99999999999 is beyond int, and the read stores INT_MAX rather than failing.
  EXPECT_EQ(2147483647, i) << "saturates";
  EXPECT_EQ(ReadResult::not_a_number, scan.extract_double(d));
  EXPECT_EQ(0.5, d) << "a double keeps its value";
  std::string word;
  // abc is still waiting after the failed extraction and has to be taken off as a word.
  scan.scan_word(word);
  ASSERT_EQ(ReadResult::value, scan.extract_double(d));
  EXPECT_EQ(25.0, d);
  EXPECT_EQ(ReadResult::not_a_number, scan.extract_double(d)) << "no inf in stream extraction";
  long l = 4;
  // inf is left in place by the failed extraction, so scan_long meets it too and l keeps 4.
  EXPECT_EQ(ReadResult::not_a_number, scan.scan_long(l));
  EXPECT_EQ(4, l);
}

// Though all digits, an item longer than ITEM_CAPACITY is not read as a number; scan_word then
// returns its first ITEM_CAPACITY characters and skips the rest, so 20 is the next answer.
TEST(Scanner, OverlongItemsAreOneAnswerThatIsNotANumber) {
  const std::string digits(Scanner::ITEM_CAPACITY + 900, '7');
  StringSource in(digits + " 20");
  Scanner scan(in);
  double v = 1.0;
  EXPECT_EQ(ReadResult::not_a_number, scan.scan_double(v));
  EXPECT_EQ(1.0, v);
  std::string word;
  ASSERT_EQ(ReadResult::value, scan.scan_word(word));
  EXPECT_EQ(Scanner::ITEM_CAPACITY, word.size()) << "cut, and the rest skipped";
  ASSERT_EQ(ReadResult::value, scan.scan_double(v));
  EXPECT_EQ(20.0, v);
}

TEST(Scanner, EndlessItemEndsTheInput) {
  // Like /dev/zero: bytes that never bring a blank.
  class Zeros : public CharSource {
   public:
    // Gives 2^26 zero bytes, about 67 million, then EOF.
    int next() override { return ++count_ > (size_t{1} << 26) ? EOF : 0; }
    size_t count_ = 0;
  } zeros;
  Scanner scan(zeros);
  double v = 0.0;
  EXPECT_EQ(ReadResult::not_a_number, scan.scan_double(v));
  std::string word;
  // The one endless item comes back as a word, after which the scanner reports the input ended
  // although the source never gave EOF.
  EXPECT_EQ(ReadResult::value, scan.scan_word(word));
  EXPECT_EQ(ReadResult::end_of_input, scan.scan_double(v));
  // Under 2^22 bytes read means the scanner gave up on the item well before the 2^26 the source
  // holds.
  EXPECT_LT(zeros.count_, size_t{1} << 22) << "stopped reading long before the source ended";
}

// Doubles written with << come out as with %.3g and no separator, so 8.899438 is 8.9, 1234.5 is
// 1.23e+03 and -10.0 is -10; printf output falls in order in the same sink.
TEST(Console, BothOutputWaysShareOneChannel) {
  StringSource in("");
  StringSink out;
  Console console(in, out);
  console << " Overall = " << 8.899438 << " " << 0.0126 << 2.73 << 1e-5 << 1234.5;
  console.endl();
  console.printf("\n  Q=%lf \n", 10.0);
  console << -10.0 << 0.04;
  EXPECT_EQ(" Overall = 8.9 0.01262.731e-051.23e+03\n\n  Q=10.000000 \n-100.04", out.text());
}

// One keyboard dialogue: the answers typed, the count and table contents expected after it, the
// full console text, and how many answers the log counts as missing.
struct KeyboardCase {
  const char* what;
  std::string answers;
  int stored;
  std::string console;
  std::vector<std::pair<double, double>> points;
  int missing;
  Entry outcome = Entry::taken;
};

const std::string ENTER_PROMPTS =
    " Enter Points (free-format) \n Freq(Hz)  Level(G^2/Hz)    \n";
const std::string COUNT_PROMPT = " How Many Breakpoints (minimum=2)? \n";

// A count below 2 draws Input error but the pairs are asked for anyway; negative and unreadable
// counts are stored as 0, and a count above the table is cut to MAX_POINTS with a notice. Pairs
// left unread stay zero, and running out of answers is logged once as missing however many pairs
// were still owed.
TEST(KeyboardEntry, CountsAndPairs) {
  const KeyboardCase cases[] = {
      {"three pairs on one line", "3\n20 0.01 80 0.04 2000 0.04\n", 3,
       COUNT_PROMPT + ENTER_PROMPTS, {{20, 0.01}, {80, 0.04}, {2000, 0.04}}, 0},
      {"count 1", "1\n20 0.04\n", 1, COUNT_PROMPT + "Input error \n" + ENTER_PROMPTS,
       {{20, 0.04}}, 0},
      {"count 0", "0\n", 0, COUNT_PROMPT + "Input error \n" + ENTER_PROMPTS, {}, 0},
      {"count -4", "-4\n", 0, COUNT_PROMPT + "Input error \n" + ENTER_PROMPTS, {}, 0},
      {"count not a number", "many\n", 0, COUNT_PROMPT + "Input error \n" + ENTER_PROMPTS,
       {}, 0},
      {"item not a number stops the reading", "3\n20 0.01 80 x 2000 0.04\n", 3,
       COUNT_PROMPT + ENTER_PROMPTS, {{20, 0.01}, {80, 0.0}, {0.0, 0.0}}, 0},
      {"input ends after the count", "2\n", 2, COUNT_PROMPT + ENTER_PROMPTS,
       {{0.0, 0.0}, {0.0, 0.0}}, 1},
      {"input ends before the count", "", 0, COUNT_PROMPT, {}, 0, Entry::input_ended},
      {"huge count ends at the end of input", "2147483647\n1 2 3 4\n", MAX_POINTS,
       COUNT_PROMPT + " Only the first 5000 breakpoints are kept. \n" + ENTER_PROMPTS,
       {{1, 2}, {3, 4}, {0, 0}}, 1},
  };
  for (const KeyboardCase& c : cases) {
    auto table = std::make_unique<BreakpointTable>();
    *table = {};
    StringSource in(c.answers);
    StringSink out;
    Console console(in, out);
    ProblemLog log;
    Answers answers(console, log);
    int stored = -1;
    EXPECT_EQ(c.outcome, enter_breakpoints_keyboard(console, *table, stored, answers)) << c.what;
    EXPECT_EQ(c.stored, stored) << c.what;
    EXPECT_EQ(c.console, out.text()) << c.what;
    for (size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_EQ(c.points[i].first, table->freq[i]) << c.what << " pair " << i;
      EXPECT_EQ(c.points[i].second, table->level[i]) << c.what << " pair " << i;
    }
    EXPECT_EQ(c.missing, log.missing_count()) << c.what;
  }
}

// 5003 pairs against a table of MAX_POINTS: the three extra pairs must still be read, or they
// would be taken as the next answers and the duration 60 would be lost.
TEST(KeyboardEntry, CountAboveCapacityKeepsTheDialogueInStep) {
  std::ostringstream answers;
  answers << "5003\n";
  for (int i = 1; i <= 5003; ++i) answers << i << " 0.04\n";
  answers << "60\n";
  auto table = std::make_unique<BreakpointTable>();
  *table = {};
  StringSource in(answers.str());
  StringSink out;
  Console console(in, out);
  ProblemLog log;
  Answers dialogue(console, log);
  int stored = 0;
  EXPECT_EQ(Entry::taken, enter_breakpoints_keyboard(console, *table, stored, dialogue));
  EXPECT_EQ(MAX_POINTS, stored);
  // Frequencies run 1 to 5003, so the last slot holding 5000 shows the first pairs were kept in
  // order.
  EXPECT_EQ(5000.0, table->freq[MAX_POINTS - 1]);
  double duration = 0.0;
  ASSERT_EQ(ReadResult::value, console.answers().extract_double(duration));
  EXPECT_EQ(60.0, duration) << "the pairs beyond the table were read past";
  EXPECT_EQ(0, log.missing_count());
}

// read_breakpoint_pairs returns the count stored; a frequency whose level is missing or unreadable
// takes the level before it, and a nan frequency is dropped along with its level.
TEST(BreakpointFile, PairsFilterAndEnd) {
  struct Case {
    const char* what;
    std::string content;
    std::vector<std::pair<double, double>> points;
  } cases[] = {
      {"two columns with carriage returns", "20 0.01\r\n2000 0.04\r\n", {{20, 0.01}, {2000, 0.04}}},
      {"frequencies at or below the floor are skipped",
       "0 0.01\n0.0001 0.01\n-5 0.01\n20 0.01\n2000 0.01\n", {{20, 0.01}, {2000, 0.01}}},
      {"odd count carries the last level over", "20 0.01 2000 0.04 3000",
       {{20, 0.01}, {2000, 0.04}, {3000, 0.04}}},
      {"a heading ends the reading at once", "Freq PSD\n20 0.01\n", {}},
      {"a comma ends the reading", "20 0.01\n30,0.02\n40 0.03\n", {{20, 0.01}, {30, 0.01}}},
      {"empty file", "", {}},
      {"binary bytes", std::string("\x00\x01\xff 20 0.1", 9), {}},
      {"nan frequency is skipped, inf kept", "nan 1 inf 2 20 nan", {{INFINITY, 2}, {20, NAN}}},
  };
  for (const auto& c : cases) {
    auto table = std::make_unique<BreakpointTable>();
    *table = {};
    StringSource in(c.content);
    // ASSERT, since the loop below indexes the table by the expected count.
    ASSERT_EQ(static_cast<int>(c.points.size()), read_breakpoint_pairs(in, *table)) << c.what;
    for (size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_EQ(c.points[i].first, table->freq[i]) << c.what;
      // nan never equals itself, so a nan level is checked with isnan.
      if (std::isnan(c.points[i].second)) EXPECT_TRUE(std::isnan(table->level[i])) << c.what;
      else EXPECT_EQ(c.points[i].second, table->level[i]) << c.what;
    }
  }
}

// What the reading of a file tells beyond its pairs: where an item that is
// not a number stopped it, a line of three numbers, a frequency left without
// its level at the end, the pairs after the table was full.
TEST(BreakpointFile, ReadingTellsWhatItLeftOut) {
  std::string many;
  // MAX_POINTS + 3 lines, so three pairs are left over for unread_pairs.
  for (int i = 0; i < MAX_POINTS + 3; ++i) many += std::to_string(20 + i) + " 0.01\n";
  // stop_item is the whole blank-separated word the failing read fell in, so 20,0.01 is quoted
  // entire though its 20 was stored.
  struct Case {
    const char* what;
    std::string content;
    int stored;
    int stop_line;  // 0: not stopped
    std::string stop_item;
    bool stop_after_level;
    int three_number_line;
    int end_line_without_level;  // 0: none
    long unread_pairs;
  } cases[] = {
      {"heading", "Freq Level\n20 0.01\n", 0, 1, "Freq", false, 0, 0, 0},
      {"commas between columns", "20,0.01\n80,0.04\n", 1, 1, "20,0.01", false, 0, 0, 0},
      {"decimal comma", "20 0,01\n80 0,04\n", 1, 1, "0,01", true, 0, 0, 0},
      {"text after two pairs", "20 0.01\n80 0.04\nEnd\n", 2, 3, "End", false, 0, 0, 0},
      {"third column of numbers", "20 0.01 1\n80 0.04 1\n", 3, 0, "", false, 1, 0, 0},
      {"frequency without level", "20 0.01\n2000\n", 2, 0, "", false, 0, 2, 0},
      {"beyond the table", many, MAX_POINTS, 0, "", false, 0, 0, 3},
  };
  for (const Case& c : cases) {
    auto table = std::make_unique<BreakpointTable>();
    *table = {};
    StringSource in(c.content);
    PairReading reading;
    EXPECT_EQ(c.stored, read_breakpoint_pairs(in, *table, reading)) << c.what;
    EXPECT_EQ(c.stop_line != 0, reading.stopped) << c.what;
    EXPECT_EQ(c.stop_line, reading.stop_line) << c.what;
    EXPECT_EQ(c.stop_item, reading.stop_item) << c.what;
    EXPECT_EQ(c.stop_after_level, reading.stop_after_level) << c.what;
    EXPECT_EQ(c.three_number_line, reading.three_number_line) << c.what;
    EXPECT_EQ(c.end_line_without_level != 0, reading.level_missing_at_end) << c.what;
    EXPECT_EQ(c.end_line_without_level, reading.end_line) << c.what;
    EXPECT_EQ(c.unread_pairs, reading.unread_pairs) << c.what;
  }
}

// Each problem reaches the sink at once, once; the same answer on another
// line is the same problem when its key says so.
TEST(ProblemLog, TellsEachProblemOnce) {
  std::string told;
  // Each line told to the sink is prefixed kolmaren: and ends in a newline.
  ProblemLog log([&](std::string_view line) { told += line; });
  log.add("a");
  log.add("b");
  log.add("a");
  // The second argument is the key compared for repeats, so this and the next message, differing
  // only in answer line, are told once.
  log.add("x (answer line 3): y", "x: y");
  log.add("x (answer line 9): y", "x: y");
  EXPECT_EQ("kolmaren: a\nkolmaren: b\nkolmaren: x (answer line 3): y\n", told);
  EXPECT_TRUE(log.any());
}

// in_quotes wraps text in double quotes, writes the double quote, newline and bytes outside plain
// ASCII as \x with two uppercase hex digits, and cuts text beyond QUOTE_LIMIT characters, marking
// the cut with an ellipsis inside the quotes.
TEST(ProblemLog, QuotedTextStaysOnOneShortLine) {
  const struct {
    std::string expected;
    std::string text;
  } rows[] = {
      {"\"sixty\"", "sixty"},
      {"\"\\xEF\\xBB\\xBF20\"", "\xEF\xBB\xBF" "20"},
      {"\"a\\x22b\\x0A\"", "a\"b\n"},
      {"\"" + std::string(QUOTE_LIMIT, 'x') + "...\"", std::string(QUOTE_LIMIT + 10, 'x')},
  };
  for (const auto& row : rows) EXPECT_EQ(row.expected, in_quotes(row.text)) << row.text;
}

TEST(BreakpointFile, StopsAtCapacity) {
  std::ostringstream content;
  for (int i = 1; i <= 6000; ++i) content << i << ' ' << 0.01 << '\n';
  auto table = std::make_unique<BreakpointTable>();
  *table = {};
  StringSource in(content.str());
  // Frequencies run 1 to 6000, so a last stored frequency of 5000 shows reading stopped once
  // MAX_POINTS pairs were in.
  EXPECT_EQ(MAX_POINTS, read_breakpoint_pairs(in, *table));
  EXPECT_EQ(5000.0, table->freq[MAX_POINTS - 1]);
}

TEST(BreakpointChecks, WarnAboutDescendingAndNegativeValues) {
  auto table = std::make_unique<BreakpointTable>();
  *table = {};
  const double points[][2] = {{100, 0.04}, {50, 0.04}, {50, 0.04}, {0, 0.0}, {-10, -0.04}};
  for (const auto& p : points) {
    table->freq[table->n] = p[0];
    table->level[table->n] = p[1];
    ++table->n;
  }
  StringSource in("");
  StringSink out;
  Console console(in, out);
  // Only the last point, both of whose numbers are negative, draws the value warning, twice and
  // each time followed by its pair; the zero point draws none.
  warn_about_breakpoints(console, *table);
  // 50 after 100, 0 after 50 and -10 after 0 descend; 50 after 50 does not.
  EXPECT_EQ(" Error:  frequencies must ascend. \n"
            " Error:  frequencies must ascend. \n"
            " Error:  frequencies must ascend. \n"
            " all input numbers must be > 0.\n-10-0.04"
            " all input numbers must be > 0.\n-10-0.04",
            out.text());
}

// Exponent choice 1 gives 4.0 with constant 8.0, choices 2 and 3 give 6.4 with 65.93; damping
// format 1 asks for the ratio, 2 and 0 for Q. Q 93 is kept as the ratio 1/186 and Q is worked back
// from it, hence 92.99999999999999.
TEST(AnalysisParameters, Questions) {
  struct Case {
    const char* what;
    const char* answers;
    double duration, exponent, constant, ratio, q;
    const char* damping_prompt;
    int missing;
  } cases[] = {
      {"ratio", "60\n1\n1\n0.05\n", 60, 4.0, 8.0, 0.05, 10.0,
       "\n Enter damping ratio (typically 0.05) ", 0},
      {"Q", "60\n2\n2\n10\n", 60, 6.4, 65.93, 0.05, 10.0,
       "\n Enter amplification factor Q (typically 10) ", 0},
      {"format 0 asks for Q", "0\n3\n0\n93\n", 0, 6.4, 65.93, 1.0 / 186, 92.99999999999999,
       "\n Enter amplification factor Q (typically 10) ", 0},
      {"answers that are not numbers", "x\n", 0, 6.4, 65.93, INFINITY, 0.0,
       "\n Enter amplification factor Q (typically 10) ", 0},
      {"input ends after the duration", "60\n", 60, 6.4, 65.93, INFINITY, 0.0,
       "\n Enter amplification factor Q (typically 10) ", 3},
  };
  for (const Case& c : cases) {
    StringSource in(c.answers);
    StringSink out;
    Console console(in, out);
    ProblemLog log;
    Answers answers(console, log);
    // Zeroed so answers never read leave 0: with Q 0 the ratio 1/(2 Q) comes out infinite, as the
    // last two cases expect; only the case whose input ends counts its three unread answers as
    // missing.
    AnalysisParameters params{};
    ask_analysis_parameters(console, params, answers);
    EXPECT_EQ(std::string(" Enter duration (sec) \n Select fatigue exponent \n"
                          " 1=4.0    2=6.4       \n"
                          "\n Enter damping format. \n 1= damping ratio   2= Q \n") +
                  c.damping_prompt,
              out.text())
        << c.what;
    EXPECT_EQ(c.duration, params.duration) << c.what;
    EXPECT_EQ(c.exponent, params.fatigue_exponent) << c.what;
    EXPECT_EQ(c.constant, params.fatigue_constant) << c.what;
    EXPECT_EQ(c.ratio, params.damping_ratio) << c.what;
    EXPECT_EQ(c.q, params.q) << c.what;
    EXPECT_EQ(c.missing, log.missing_count()) << c.what;
  }
}

}  // namespace
}  // namespace kolmaren
