// Reading result files: what is drawn, what is left out, and what is said.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "plot/report.h"
#include "plot/run.h"
#include "plot/series.h"
#include "results/text.h"

namespace kolmaren::plot {
namespace {

using namespace kolmaren::page;

// One table row: a label that SCOPED_TRACE shows when a check fails, the file text, and the points
// and messages expected, both in order.
struct SeriesCase {
  const char* what;
  const char* text;
  std::vector<Point> points;
  std::vector<std::string> messages;
};

// Every case is parsed under the display name "run/vrs.txt", so each expected message begins with
// it. x and y are compared exactly, so the expected values must be the same doubles the parser
// reads from the same decimal text.
void expect_series(const SeriesCase& c) {
  SCOPED_TRACE(c.what);
  const Series series = parse_series(c.text, "run/vrs.txt");
  // ASSERT rather than EXPECT, because on a size mismatch the loop below would index past the
  // shorter vector.
  ASSERT_EQ(series.points.size(), c.points.size());
  for (std::size_t i = 0; i < c.points.size(); ++i) {
    EXPECT_EQ(series.points[i].x, c.points[i].x) << "point " << i;
    EXPECT_EQ(series.points[i].y, c.points[i].y) << "point " << i;
  }
  EXPECT_EQ(series.messages, c.messages);
}

// Each layout here must give its points with no message at all: trailing blanks, a tab between
// blanks, exponent notation, no final newline, and CRLF line ends with blank lines between.
TEST(ParseSeries, ReadsEveryLineFormatOfTheResultFiles) {
  const SeriesCase cases[] = {
      {"a.psd, blank before the newline", "20.000000     0.0053 \n2000.000000       0.04 \n",
       {{20.0, 0.0053}, {2000.0, 0.04}}, {}},
      {"vrs.txt", "5.000000   0.026455\n5.146511   0.027742\n", {{5.0, 0.026455}, {5.146511, 0.027742}}, {}},
      {"rd_vrs.txt", "5.000000    1.313e-02\n", {{5.0, 0.01313}}, {}},
      {"fatigue file, blank tab blank", "100.793684 \t 2.3985e+08\n", {{100.793684, 2.3985e8}}, {}},
      {"no newline at the end", "5 1", {{5.0, 1.0}}, {}},
      {"carriage returns and blank lines", "5 1\r\n\r\n6 2\r\n", {{5.0, 1.0}, {6.0, 2.0}}, {}},
  };
  for (const SeriesCase& c : cases) expect_series(c);
}

TEST(ParseSeries, NamesFileAndLineOfWhatCannotBeDrawn) {
  const SeriesCase cases[] = {
      {"one field", "5 1\n6\n7 3\n", {{5, 1}, {7, 3}},
       {"run/vrs.txt:2: expected two numbers, found 1 field; line left out"}},
      {"three fields", "5 1 9\n", {}, {"run/vrs.txt:1: expected two numbers, found 3 fields; line left out",
                                       "run/vrs.txt: no point can be drawn"}},
      {"a word", "5 1\nfn value\n", {{5, 1}}, {"run/vrs.txt:2: 'fn' is not a number; line left out"}},
      {"glibc's non-finite values", "5 inf\n6 -inf\nnan 7\n8 -nan\n9 9\n", {{9, 9}},
       {"run/vrs.txt:1: 'inf' is not a finite number; line left out",
        "run/vrs.txt:2: '-inf' is not a finite number; line left out",
        "run/vrs.txt:3: 'nan' is not a finite number; line left out",
        "run/vrs.txt:4: '-nan' is not a finite number; line left out"}},
      {"too large for a double", "5 1e400\n6 1\n", {{6, 1}},
       {"run/vrs.txt:1: '1e400' is not a finite number; line left out"}},
  };
  for (const SeriesCase& c : cases) expect_series(c);
}

TEST(ParseSeries, CountsPointsThatALogAxisCannotShow) {
  const SeriesCase cases[] = {
      {"zero and negative values", "5 1\n6 0\n7 -2\n8 3\n", {{5, 1}, {8, 3}},
       {"run/vrs.txt: 2 points with a zero or negative value left out of the log axes (first at line 2)"}},
      {"zero frequency", "0 1\n8 3\n", {{8, 3}},
       {"run/vrs.txt: 1 point with a zero or negative value left out of the log axes (first at line 1)"}},
      {"nothing left", "5 0\n", {},
       {"run/vrs.txt: 1 point with a zero or negative value left out of the log axes (first at line 1)",
        "run/vrs.txt: no point can be drawn"}},
  };
  for (const SeriesCase& c : cases) expect_series(c);
}

// Text of only blanks, tabs and newlines counts as empty and yields only the empty-file message.
TEST(ParseSeries, SaysAnEmptyFileHasNothingToDraw) {
  for (const char* text : {"", "\n", "  \n\t\n"}) {
    expect_series({"empty", text, {}, {"run/vrs.txt: empty file, nothing to draw"}});
  }
}

// With MAX_LINE_MESSAGES + 3 bad lines, the first MAX_LINE_MESSAGES each get a line message and
// the other 3 are counted in one closing message. That makes MAX_LINE_MESSAGES + 1 messages, and
// the good last line still gives one point.
TEST(ParseSeries, ListsTheFirstBadLinesAndCountsTheRest) {
  std::string text;
  const int bad = MAX_LINE_MESSAGES + 3;
  for (int i = 0; i < bad; ++i) text += "5 nan\n";
  text += "6 1\n";
  const Series series = parse_series(text, "f");
  ASSERT_EQ(series.points.size(), 1u);
  ASSERT_EQ(series.messages.size(), static_cast<std::size_t>(MAX_LINE_MESSAGES + 1));
  EXPECT_EQ(series.messages[MAX_LINE_MESSAGES - 1],
            "f:" + std::to_string(MAX_LINE_MESSAGES) + ": 'nan' is not a finite number; line left out");
  EXPECT_EQ(series.messages.back(), "f: 3 more lines that cannot be drawn, not listed");
}

// The message names the file by its display name rather than the path opened, and ends with the
// system's text for the failed open.
TEST(ReadSeries, NamesAMissingFile) {
  const Series series = read_series("/nonexistent/dir/a.psd", "dir/a.psd");
  EXPECT_TRUE(series.points.empty());
  EXPECT_EQ(series.messages, std::vector<std::string>{"dir/a.psd: cannot open: No such file or directory"});
}

constexpr const char* REPORT =
    "\n"
    "\n damping = 0.050 \n\n"
    "\n\n"
    "  Freq(Hz)   Accel(G^2/Hz)\n     20.00      0.04\n   2000.00      0.04\n"
    "\n"
    " Overall acceleration =      8.899 GRMS\n"
    "   fn    response\n";

// The damping is kept both as the number 0.05 and as its printed text "0.050". The overall
// acceleration is kept only as text, without padding or unit.
TEST(ParseReport, FindsDampingAndOverallAcceleration) {
  const RunReport report = parse_report(REPORT, "vrs.out");
  ASSERT_TRUE(report.damping.value.has_value());
  EXPECT_EQ(*report.damping.value, 0.05);
  EXPECT_EQ(report.damping.text, "0.050");
  EXPECT_EQ(report.overall, "8.899");
  EXPECT_TRUE(report.messages.empty());
}

TEST(ParseReport, SaysWhatIsMissingOrUnreadable) {
  struct Case {
    std::string text;
    bool has_damping;
    bool has_overall;
    std::vector<std::string> messages;
  };
  const std::string report = REPORT;
  // Each case is REPORT with the first occurrence of from swapped for to, so only that line
  // differs.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = report;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // An unreadable or missing line leaves its field unset and adds one message. A damping of 0.000
  // is still read as a value, but it gives no finite Q, which adds a message.
  const Case cases[] = {
      {"", false, false,
       {"vrs.out: no 'damping =' line; Q left out of the legends",
        "vrs.out: no 'Overall acceleration =' line; overall acceleration not shown"}},
      {replaced(" damping = 0.050", " damping = x.yz"), false, true,
       {"vrs.out:3: damping 'x.yz' is not a number"}},
      {replaced("     8.899 GRMS", "       inf GRMS"), true, false,
       {"vrs.out:11: overall acceleration 'inf' is not a finite number"}},
      {replaced(" Overall acceleration =      8.899 GRMS\n", ""), true, false,
       {"vrs.out: no 'Overall acceleration =' line; overall acceleration not shown"}},
      {replaced("0.050", "0.000"), true, true, {"vrs.out:3: damping 0.000 gives no finite Q; Q left out of the legends"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const RunReport parsed = parse_report(c.text, "vrs.out");
    EXPECT_EQ(parsed.damping.value.has_value(), c.has_damping);
    EXPECT_EQ(parsed.overall.has_value(), c.has_overall);
    EXPECT_EQ(parsed.messages, c.messages);
  }
}

// One Q per run, from the damping line as printed and the whole part that
// the run's fatigue file names give.
TEST(QText, OneFigureFromTheDampingLineAndTheFatigueFileName) {
  // whole is the Q whole part taken from a fatigue file name, if there is one. The range case
  // traces as 1/(2*0.0105) = 47.619 and 1/(2*0.0095) = 52.6316; given whole 50 instead, a single
  // figure is shown.
  struct Case {
    const char* damping;
    std::optional<long> whole;
    std::optional<std::string> shown;
  };
  const Case cases[] = {
      {"0.050", 10, "Q = 10"},
      {"0.050", std::nullopt, "Q = 10"},
      {"0.005", 92, "Q = 93"},  // Q typed as 93: random_Q92_b4.txt, damping 0.005
      {"0.010", 50, "Q = 50"},
      {"0.010", std::nullopt, "Q = 47.619 to 52.6316"},
      {"0.033", 15, "Q = 15.15"},
      {"0.000", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    plot::Run run;
    results::ReportField damping;
    damping.line = 2;
    damping.text = c.damping;
    damping.value = results::parse_number(c.damping);
    run.q = results::derive_q(damping, c.whole);
    EXPECT_EQ(q_text(run), c.shown) << c.damping;
  }
}

// A trailing slash is dropped, except for the root. "." and "./" become the working directory's
// own name.
TEST(DirectoryLabel, NamesTheDirectoryAsTypedOrByItsOwnName) {
  EXPECT_EQ(directory_label("runs/field"), "runs/field");
  EXPECT_EQ(directory_label("runs/field/"), "runs/field");
  EXPECT_EQ(directory_label("/"), "/");
  const std::string here = std::filesystem::current_path().filename().string();
  EXPECT_EQ(directory_label("."), here);
  EXPECT_EQ(directory_label("./"), here);
}

}  // namespace
}  // namespace kolmaren::plot
