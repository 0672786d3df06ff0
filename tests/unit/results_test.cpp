// The shared result-file library: the fatigue file name rule both ways, the
// readers, and what a run's files tell about its duration and Q. The runs
// read here are the golden runs of tests/e2e, written by kolmaren itself.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "output/formats.h"
#include "results/file_names.h"
#include "results/run_values.h"
#include "results/text.h"
#include "results/two_columns.h"
#include "results/vrs_out.h"
#include "spectrum/analysis.h"

namespace kolmaren::results {
namespace {

const std::string CASES = std::string(KOLMAREN_SOURCE_DIR) + "/tests/e2e/cases/";

TwoColumns golden_columns(const std::string& file) {
  const TwoColumnFile read = read_two_columns(CASES + file, file);
  if (!read.columns) ADD_FAILURE() << read.message;
  return read.columns.value_or(TwoColumns{});
}

std::string golden_text(const std::string& file) {
  const FileText read = read_text_file(CASES + file, file);
  if (!read.text) ADD_FAILURE() << read.message;
  return read.text.value_or("");
}

TEST(ParseNumber, TakesWhatPrintfWritesAndNothingElse) {
  struct Case {
    const char* token;
    bool is_number;
    double value;  // compared when finite
  };
  const double inf = INFINITY;
  const Case cases[] = {
      {"20.000000", true, 20.0},   {"0.0053", true, 0.0053},     {"2.3985e+08", true, 2.3985e8},
      {"1.313e-02", true, 0.01313}, {"+5", true, 5.0},            {"-0.5", true, -0.5},
      {"inf", true, inf},          {"-inf", true, -inf},          {"nan", true, NAN},
      {"-nan", true, NAN},         {"1e999", true, inf},          {"abc", false, 0.0},
      {"1.5x", false, 0.0},        {"", false, 0.0},              {"+", false, 0.0},
      {"0x10", false, 0.0},        {"1,5", false, 0.0},           {"--1", false, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    const std::optional<double> value = parse_number(c.token);
    ASSERT_EQ(value.has_value(), c.is_number);
    if (!value) continue;
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(*value));
    } else {
      EXPECT_EQ(*value, c.value);
    }
  }
}

// What kolmaren writes, read back: the whole part of Q and the exponent.
TEST(FatigueFileName, ReadsBackWhatTheWriterNames) {
  struct Case {
    double q;
    int choice;
    const char* name;
    long q_whole;
    double exponent;
  };
  const Case cases[] = {
      {10.0, 1, "random_Q10_b4.txt", 10, 4.0},
      {10.0, 2, "random_Q10_b6p4.txt", 10, 6.4},
      {92.99999999999999, 1, "random_Q92_b4.txt", 92, 4.0},
      {-10.9, 2, "random_Q-10_b6p4.txt", -10, 6.4},
      {0.8333333333333334, 1, "random_Q0_b4.txt", 0, 4.0},
      {INFINITY, 1, "random_Q2147483647_b4.txt", 2147483647, 4.0},
      {-INFINITY, 2, "random_Q-2147483648_b6p4.txt", -2147483648L, 6.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnalysisParameters params{};
    set_fatigue_choice(params, c.choice);
    const FatigueFileName written = fatigue_file_name(c.q, params.fatigue_exponent, params.fatigue_choice);
    EXPECT_STREQ(written.c_str(), c.name);
    char output_name[FILE_NAME_CAPACITY];
    kolmaren::fatigue_file_name(c.q, params.fatigue_exponent, params.fatigue_choice, output_name);
    EXPECT_STREQ(output_name, c.name) << "output/ names the file by another rule";
    const std::optional<FatigueName> read = parse_fatigue_file_name(written.c_str());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->q_value, c.q_whole);
    EXPECT_EQ(read->exponent_value, c.exponent);
    EXPECT_EQ(read->exponent_value, params.fatigue_exponent);
  }
}

TEST(FatigueFileName, OtherNamesGiveNoQAndExponent) {
  for (const char* name : {"random_Qx_b4.txt", "random_Q10_b.txt", "random_Q10_b6p.txt", "random_Q_b4.txt",
                           "random_Q10_b4.txt~", "random_Q99999999999_b4.txt", "vrs.txt"}) {
    EXPECT_FALSE(parse_fatigue_file_name(name).has_value()) << name;
  }
  EXPECT_TRUE(matches_fatigue_pattern("random_Qx_by.txt"));
  EXPECT_FALSE(matches_fatigue_pattern("random_Q10.txt"));
  EXPECT_FALSE(matches_fatigue_pattern("random_Q10_b4.txt.bak"));
}

TEST(TwoColumns, GivesEveryLineWithItsNumber) {
  const TwoColumns columns = parse_two_columns("5.000000 \t 2.5\n\n6 nan\r\n7\n8 x\n9 1 2\n10 -1e+02");
  struct Expected {
    int line;
    bool read;
    std::string fault;
  };
  const Expected expected[] = {{1, true, ""},
                               {3, true, ""},
                               {4, false, "expected two numbers, found 1 field"},
                               {5, false, "'x' is not a number"},
                               {6, false, "expected two numbers, found 3 fields"},
                               {7, true, ""}};
  ASSERT_EQ(columns.lines.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(columns.lines[i].line, expected[i].line);
    EXPECT_EQ(columns.lines[i].read, expected[i].read);
    EXPECT_EQ(columns.lines[i].fault, expected[i].fault);
  }
  EXPECT_EQ(columns.lines[0].y, 2.5);
  EXPECT_TRUE(std::isnan(columns.lines[1].y));
  EXPECT_EQ(columns.lines[1].y_text, "nan");
  EXPECT_EQ(columns.lines[5].y, -100.0);
}

TEST(TwoColumns, NamesAMissingFile) {
  const TwoColumnFile read = read_two_columns("/nonexistent/dir/vrs.txt", "dir/vrs.txt");
  EXPECT_FALSE(read.columns.has_value());
  EXPECT_EQ(read.message, "dir/vrs.txt: cannot open: No such file or directory");
}

TEST(VrsOut, ReadsEveryFieldOfARealReport) {
  const VrsOut report = parse_vrs_out(golden_text("keyboard_flat_20_200_60s/expected/vrs.out"));
  EXPECT_EQ(report.damping.line, 2);
  EXPECT_EQ(report.damping.text, "0.050");
  EXPECT_EQ(report.overall.line, 11);
  EXPECT_EQ(report.overall.text, "2.683");
  ASSERT_EQ(report.input.size(), 2u);
  EXPECT_EQ(report.input[0].line, 8);
  EXPECT_EQ(report.input[0].freq_hz, 20.0);
  EXPECT_FALSE(report.input[0].slope.has_value());
  EXPECT_EQ(report.input[1].freq_hz, 200.0);
  EXPECT_EQ(report.input[1].slope, 0.0);
  ASSERT_EQ(report.response.size(), 264u);
  EXPECT_EQ(report.response.front().line, 17);
  EXPECT_EQ(report.response.front().grms, 0.041);
  EXPECT_EQ(report.response.back().fn_hz, 9948.49);
  EXPECT_EQ(report.response.back().three_sigma, 8.051);
  EXPECT_TRUE(report.faults.empty());
}

// A hand-cut report whose input table lost its rows: the response rows
// below belong to the response table only.
TEST(VrsOut, AnEmptyInputTableTakesNoLaterLines) {
  const std::string text = std::string(INPUT_RULE) + INPUT_NAMES + INPUT_UNITS + "\n" +
                           overall_acceleration_line(2.683).text + RESPONSE_RULE + RESPONSE_NAMES +
                           RESPONSE_UNITS + response_row(5.0, 0.041, 0.124).text;
  const VrsOut report = parse_vrs_out(text);
  EXPECT_TRUE(report.input.empty());
  EXPECT_EQ(report.response.size(), 1u);
  EXPECT_TRUE(report.faults.empty());
}

TEST(VrsOut, NamesTheLinesItCannotRead) {
  const std::string text = std::string(DAMPING_LINE) + INPUT_RULE + INPUT_NAMES + INPUT_UNITS +
                           "   20.0    0.04 \n   80.0    0.04   x   y  \n\n" + RESPONSE_RULE + RESPONSE_NAMES +
                           RESPONSE_UNITS + "  5.00  0.041  0.124\n  5.15  0.043\n";
  const VrsOut report = parse_vrs_out(text);
  EXPECT_EQ(report.damping.text, "%5.3lf");
  EXPECT_FALSE(report.damping.value.has_value());
  EXPECT_EQ(report.overall.line, 0);
  ASSERT_EQ(report.faults.size(), 2u);
  EXPECT_EQ(report.faults[0].line, 9);
  EXPECT_EQ(report.faults[0].what, "input table row holds a field that is not a number");
  EXPECT_EQ(report.faults[1].line, 17);
  EXPECT_EQ(report.faults[1].what, "response row with 2 numbers");
}

// Every golden run was made with a duration of 60 s, but one of 0 s.
TEST(InferDuration, FindsTheDurationOfEveryGoldenRun) {
  struct Case {
    const char* run;
    const char* fatigue_file;
    double exponent;
    double seconds;
  };
  const Case cases[] = {
      {"keyboard_flat_20_200_60s", "random_Q10_b4.txt", 4.0, 60.0},
      {"keyboard_four_point_q10_b6p4", "random_Q10_b6p4.txt", 6.4, 60.0},
      {"file_four_point_q93", "random_Q92_b4.txt", 4.0, 60.0},
      {"file_odd_count_heading", "random_Q10_b6p4.txt", 6.4, 60.0},
      {"keyboard_zero_hz_first", "random_Q10_b4.txt", 4.0, 60.0},
      {"failed_file_then_good", "random_Q16_b6p4.txt", 6.4, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.run);
    const std::string dir = std::string(c.run) + "/expected/";
    const DurationFit fit =
        infer_duration(golden_columns(dir + "vrs.txt"), golden_columns(dir + c.fatigue_file), c.exponent);
    EXPECT_EQ(fit.outcome, DurationFit::Outcome::consistent) << fit.note;
    EXPECT_EQ(fit.seconds, c.seconds);
    EXPECT_GT(fit.rows_used, 0);
  }
}

TEST(InferDuration, LeavesAnotherRunsFileOut) {
  const TwoColumns vrs = golden_columns("keyboard_flat_20_200_60s/expected/vrs.txt");
  const DurationFit stale =
      infer_duration(vrs, golden_columns("keyboard_flat_ratio/expected/random_Q10_b4.txt"), 4.0);
  EXPECT_EQ(stale.outcome, DurationFit::Outcome::inconsistent);
  EXPECT_NE(stale.note.find("more apart than 5 printed digits explain"), std::string::npos) << stale.note;

  const DurationFit empty =
      infer_duration(golden_columns("keyboard_empty_grid/expected/vrs.txt"),
                     golden_columns("keyboard_empty_grid/expected/random_Q10_b4.txt"), 4.0);
  EXPECT_EQ(empty.outcome, DurationFit::Outcome::no_usable_row);

  const DurationFit shorter = infer_duration(vrs, parse_two_columns("5.000000 1\n"), 4.0);
  EXPECT_EQ(shorter.outcome, DurationFit::Outcome::mismatch);
  EXPECT_EQ(shorter.note, "1 rows where vrs.txt has 264");
}

// A whole-number duration sits inside the window of every row even where
// the row's R has its fifth digit rounded a half unit.
TEST(InferDuration, OneRowAtTheEdgeOfItsDigitsStillFits) {
  // fn 100, R printed 1.0000 (really anything from 0.99995 to 1.00005),
  // T 60 s, exponent 4: x = 100 60 8 sqrt(pi/2) R^4.
  const double factor = 100.0 * 60.0 * 8.0 * std::sqrt(std::acos(-1.0) / 2.0);
  for (double r : {0.99995, 1.0, 1.000049}) {
    char fatigue[64];
    std::snprintf(fatigue, sizeof fatigue, "100.000000 \t %10.5g\n", factor * std::pow(r, 4.0));
    const DurationFit fit = infer_duration(parse_two_columns("100.000000 1\n"), parse_two_columns(fatigue), 4.0);
    EXPECT_EQ(fit.outcome, DurationFit::Outcome::consistent) << r;
    EXPECT_EQ(fit.seconds, 60.0) << r;
  }
}

TEST(RunQ, WholePartFromTheNameBoundedByTheDamping) {
  struct Case {
    const char* damping;
    std::optional<long> whole;
    const char* described;
  };
  const Case cases[] = {
      {"0.050", 10, "10"},
      {"0.005", 92, "93"},  // a typed Q of 93 comes back as 92.99999999999999
      {"0.005", std::nullopt, "90.9091 to 111.111"},
      {"0.033", 15, "15.15"},
      {"0.000", std::nullopt, "unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damping);
    ReportField damping;
    damping.line = 2;
    damping.text = c.damping;
    damping.value = parse_number(c.damping);
    EXPECT_EQ(q_description(derive_q(damping, c.whole)), c.described);
  }
}

TEST(RunQ, DiffersWhenTheNameOrTheDampingDoes) {
  const auto q = [](const char* damping, long whole) {
    ReportField field;
    field.text = damping;
    field.value = parse_number(damping);
    return derive_q(field, whole);
  };
  EXPECT_TRUE(same_q(q("0.050", 10), q("0.050", 10)));
  EXPECT_FALSE(same_q(q("0.050", 10), q("0.025", 20)));
  EXPECT_FALSE(same_q(q("0.050", 10), q("0.049", 10)));
  EXPECT_FALSE(same_q(q("0.005", 92), q("0.005", 100)));
}

}  // namespace
}  // namespace kolmaren::results
