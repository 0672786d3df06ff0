// The shared result-file library: the fatigue file name rule both ways, the
// readers, and what a run's files tell about its duration and Q. The runs
// read here are the golden runs of tests/e2e, written by kolmaren itself.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "output/formats.h"
#include "results/file_names.h"
#include "results/record_spectra.h"
#include "results/row_formats.h"
#include "results/run_values.h"
#include "results/text.h"
#include "results/two_columns.h"
#include "results/vrs_out.h"
#include "spectrum/analysis.h"
#include "spectrum/exact_response.h"

namespace kolmaren::results {
namespace {

const std::string CASES = std::string(KOLMAREN_SOURCE_DIR) + "/tests/e2e/cases/";

// A value read back as the value column prints it: five significant digits
// rounded to nearest (ties of the decimal text to even digits as printf
// does), worked by hand; what cannot be printed as a number stays so.
TEST(AsPrinted, FiveSignificantDigitsAsTheFilesHoldThem) {
  const struct {
    double value;
    double printed;
  } cases[] = {{1.0 / 3.0, 0.33333},        {2.0 / 3.0, 0.66667},  {123456.789, 123460.0},
               {-0.000123456, -0.00012346}, {6015.9078, 6015.9},   {1.2345e-300, 1.2345e-300},
               {9.99996, 10.0},             {0.0, 0.0},            {1e308, 1e308}};
  for (const auto& c : cases) EXPECT_EQ(c.printed, as_printed(c.value)) << c.value;
  EXPECT_TRUE(std::isinf(as_printed(HUGE_VAL)));
  EXPECT_TRUE(std::isnan(as_printed(std::nan(""))));
}

// The core's writer prints with the formats the readers go by: a row
// written by output/ is read back by the value column's rule.
TEST(AsPrinted, IsWhatTheCoresWriterPrints) {
  for (const double value : {0.1, 3.14159265, 2.5e-7, 7.77777e12}) {
    const Line row = spectrum_row(5.0, value);
    EXPECT_EQ(std::string(row.view()), std::string("5.000000 ") + formatted("%10.5g", as_printed(value)) + "\n");
  }
}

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

// A spectra file as kolmaren-record writes one for a record of `seconds` at
// `rate_hz`, its rows built from closed forms: natural frequencies
// 5 Hz * 2^(k/24) up to a tenth of the rate, R = 1 G on every row and the
// fatigue value of exactly fn T cycles of Rayleigh amplitudes, so that the
// rows count `seconds` of cycles.
RecordSpectra closed_form_record(double seconds, double rate_hz) {
  RecordSpectra s;
  s.source = "record.txt channel x";
  s.q = 10;
  s.damping_ratio = 0.05;
  s.duration_s = seconds;
  s.rate_hz = rate_hz;
  s.exponents = {4.0};
  s.psd_file = RECORD_PSD_FILE;
  s.method = "closed form";
  for (int k = 0;; ++k) {
    const double fn = 5.0 * std::pow(2.0, k / 24.0);
    if (fn > rate_hz / 10.0) break;
    // kolmaren's fatigue value C sqrt(pi/2) fn T R^b with C = 8 for b = 4.
    s.rows.push_back({fn, 1.0, 3.0, 0.01, {8.0 * std::sqrt(std::acos(-1.0) / 2.0) * fn * seconds}});
  }
  return s;
}

// Puts the sweep's own natural frequencies in (the closed form's differ in
// the last bits from its running product).
RecordSpectra with_sweep_frequencies(RecordSpectra s) {
  const std::vector<double> sweep = spectrum::natural_frequencies();
  for (std::size_t i = 0; i < s.rows.size(); ++i) s.rows[i].fn_hz = sweep[i];
  return s;
}

LoadedRecordSpectra parsed(const RecordSpectra& s) {
  return parse_record_spectra(format_record_spectra(with_sweep_frequencies(s)), "record_spectra.txt");
}

TEST(RecordSpectra, AHonestHeaderIsTakenAndItsRowsReachATenthOfTheRate) {
  // 5 * 2^(k/24) <= 204.8 for k <= 24 log2(40.96) = 128.6: 129 rows.
  const RecordSpectra s = closed_form_record(20.0, 2048.0);
  ASSERT_EQ(s.rows.size(), 129u);
  const LoadedRecordSpectra loaded = parsed(s);
  ASSERT_TRUE(loaded.spectra) << loaded.error;
  EXPECT_EQ(loaded.spectra->duration_s, 20.0);
  EXPECT_EQ(loaded.spectra->rows.size(), 129u);
}

// Each row changes one header item or the rows against the others; the
// file is refused on the line of the item that no longer fits.
TEST(RecordSpectra, AHeaderThatDisagreesWithItsRowsIsRefusedOnItsLine) {
  struct Case {
    const char* what;
    std::function<void(RecordSpectra&)> change;
    const char* message;  // empty: taken
  };
  const Case cases[] = {
      {"duration 1.9 times the rows' count", [](RecordSpectra& s) { s.duration_s = 38.0; }, ""},
      {"duration 2.1 times the rows' count", [](RecordSpectra& s) { s.duration_s = 42.0; },
       "record_spectra.txt line 5: duration_s 42 where the rows' fatigue values for b=4 count about 20 s"},
      {"duration ten times (20 to 200 s)", [](RecordSpectra& s) { s.duration_s = 200.0; },
       "record_spectra.txt line 5: duration_s 200 "},
      {"a shorter duration (the damage per second only grows)", [](RecordSpectra& s) { s.duration_s = 2.0; }, ""},
      {"an exponent above 4 alone tells no duration",
       [](RecordSpectra& s) {
         s.exponents = {6.4};
         s.duration_s = 200.0;
       },
       ""},
      {"damping ratio of another Q", [](RecordSpectra& s) { s.damping_ratio = 0.025; },
       "record_spectra.txt line 4: damping_ratio 0.025 where line 3's q 10 gives 0.05"},
      {"damping ratio off in its tenth digit", [](RecordSpectra& s) { s.damping_ratio = 0.05000000100; },
       "record_spectra.txt line 4: damping_ratio"},
      {"rate doubled: more natural frequencies in reach", [](RecordSpectra& s) { s.rate_hz = 4096.0; },
       "record_spectra.txt line 6: rate_hz 4096 reaches 153 natural frequencies"},
      {"rate halved: fewer", [](RecordSpectra& s) { s.rate_hz = 1024.0; },
       "record_spectra.txt line 6: rate_hz 1024 reaches 105 natural frequencies"},
      {"another folder's PSD named", [](RecordSpectra& s) { s.psd_file = "../other/welch.psd"; },
       "record_spectra.txt line 8: psd \"../other/welch.psd\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordSpectra s = closed_form_record(20.0, 2048.0);
    c.change(s);
    if (s.exponents.size() != s.rows.front().fatigue.size()) {
      for (RecordSpectraRow& row : s.rows) row.fatigue = {row.fatigue.front()};
    }
    const LoadedRecordSpectra loaded = parsed(s);
    if (std::string(c.message).empty()) {
      EXPECT_TRUE(loaded.spectra) << loaded.error;
    } else {
      EXPECT_FALSE(loaded.spectra);
      EXPECT_EQ(loaded.error.find(c.message), 0u) << loaded.error;
    }
  }
}

// Damage to the text itself: refused with the line, never read as a shorter
// number or a whole file.
TEST(RecordSpectra, ACutFileOrANulByteIsRefusedWithTheLine) {
  const std::string text = format_record_spectra(with_sweep_frequencies(closed_form_record(20.0, 2048.0)));
  // The title, ten header lines, then the rows: row 129 is line 140.
  const std::size_t last_row = text.rfind('\n', text.size() - 2) + 1;
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  };
  std::string nul = text;
  nul[last_row + 3] = '\0';
  const Case cases[] = {
      {"cut in the last number", text.substr(0, text.size() - 4), "f line 140: the last line is cut"},
      {"cut at the start of the last row", text.substr(0, last_row + 1), "f line 140: the last line is cut"},
      {"a NUL byte in a number", nul, "f line 140: a NUL byte"},
      {"a whole row lost", text.substr(0, last_row), "f: holds 128 rows where its header announces 129"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LoadedRecordSpectra loaded = parse_record_spectra(c.text, "f");
    EXPECT_FALSE(loaded.spectra);
    EXPECT_EQ(loaded.error.find(c.message), 0u) << loaded.error;
  }
}

}  // namespace
}  // namespace kolmaren::results
