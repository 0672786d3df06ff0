// kolmaren-summary on run directories kolmaren makes: the row's values
// against closed forms and against the run's own files read here, damaged
// directories named with what is wrong, the CSV's quoting and the exit
// status.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "results/response_spectra.h"
#include "summary/summary.h"
#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/record_run.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace kolmaren::test_support {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double G = 386.0;  // inch/s^2

// Flat 0.04 G^2/Hz from 20 to 2000 Hz.
constexpr double LEVEL = 0.04, F1 = 20.0, F2 = 2000.0;
const std::string FLAT = "20 0.04\n2000 0.04\n";

void make_run(const fs::path& dir, const std::string& exponent, const std::string& q = "10") {
  write_file(dir.parent_path() / "flat.psd", FLAT);
  const ChildResult run =
      run_child({.program = KOLMAREN_BINARY,
                 .args = {"--psd", (dir.parent_path() / "flat.psd").string(), "--duration", "60",
                          "--exponent", exponent, "--q", q, "--out-dir", dir.string()}});
  ASSERT_EQ(0, run.status) << run.err;
}

double number(const std::string& text) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  EXPECT_TRUE(!text.empty() && *end == '\0') << "not a number: " << text;
  return value;
}

// The largest second column of a two-column file, and the first column of
// its line as printed.
std::pair<double, std::string> largest(const fs::path& file) {
  std::istringstream in(read_file(file));
  std::pair<double, std::string> best{-1.0, ""};
  std::string fn, value;
  while (in >> fn >> value)
    if (number(value) > best.first) best = {number(value), fn};
  return best;
}

TEST(SummaryRow, ValuesOfAFlatPsdAgainstClosedFormsAndTheRunsFiles) {
  const TempDir work;
  const fs::path run = work / "flat";
  make_run(run, "4");
  make_run(run, "6.4");  // the same run with the other exponent: both fatigue files
  const summary::SummaryRow row = summary::summarise_run(run);
  ASSERT_TRUE(row.readable) << row.state;
  EXPECT_EQ("complete", row.state);
  EXPECT_EQ(run.string(), row.run);
  // GRMS: sqrt of the area; velocity and displacement: the area under
  // P (G / 2 pi f)^2 and P (G / (2 pi f)^2)^2.
  EXPECT_NEAR(std::sqrt(LEVEL * (F2 - F1)), number(row.overall_grms), 0.0005);
  const double velocity = std::sqrt(LEVEL * G * G / (4 * PI * PI) * (1 / F1 - 1 / F2));
  const double displacement =
      std::sqrt(LEVEL * G * G / (16 * std::pow(PI, 4)) * (1 / std::pow(F1, 3) - 1 / std::pow(F2, 3)) / 3);
  EXPECT_NEAR(velocity, number(row.overall_velocity_in_s), 5e-4 * velocity);
  EXPECT_NEAR(displacement, number(row.overall_displacement_in), 5e-4 * displacement);
  EXPECT_EQ("10", row.q);
  EXPECT_EQ("60", row.duration_b4_s);
  EXPECT_EQ("60", row.duration_b6p4_s);
  const auto [response, fn] = largest(run / "vrs.txt");
  EXPECT_NEAR(response, number(row.max_response_grms), 1e-9 * response);
  EXPECT_EQ(fn, row.max_response_fn_hz);
  const double rd = largest(run / "rd_vrs.txt").first;
  EXPECT_NEAR(rd, number(row.max_relative_displacement_in), 1e-9 * rd);
}

TEST(SummaryRow, OneExponentLeavesTheOtherDurationEmpty) {
  const TempDir work;
  make_run(work / "b6p4", "6.4", "25");
  const summary::SummaryRow row = summary::summarise_run(work / "b6p4");
  ASSERT_TRUE(row.readable) << row.state;
  EXPECT_EQ("", row.duration_b4_s);
  EXPECT_EQ("60", row.duration_b6p4_s);
  EXPECT_EQ("25", row.q);
}

// A record's overall velocity and displacement against the samples' own
// integral. The test's records are sums of lines (tests/support/record_run.h):
// integrated twice, each line A cos(2 pi f t + p) gives a displacement
// A G / (2 pi f)^2 of mean square A^2 G^2 / (2 (2 pi f)^4), with no drift, so
// the samples' integrals are these sums over the lines, to within rounding.
struct RecordShape {
  const char* name;
  std::vector<std::pair<double, double>> psd;
  double rate_hz;
  int samples_log2;
};

void PrintTo(const RecordShape& r, std::ostream* os) { *os << r.name; }

// The level of the record's breakpoints at f: log-log between them, 0 outside.
double level_at(const std::vector<std::pair<double, double>>& psd, double f) {
  for (std::size_t i = 0; i + 1 < psd.size(); ++i) {
    const auto [f0, l0] = psd[i];
    const auto [f1, l1] = psd[i + 1];
    if (f >= f0 && f <= f1) return l0 * std::pow(f / f0, std::log(l1 / l0) / std::log(f1 / f0));
  }
  return 0.0;
}

// The RMS of the samples integrated `times` times, in inch (per second).
double integrated_rms(const RecordShape& r, int times) {
  const std::size_t n = std::size_t{1} << r.samples_log2;
  const double df = r.rate_hz / static_cast<double>(n);
  double mean_square = 0;
  for (std::size_t k = 1; k < n / 2; ++k) {
    const double f = static_cast<double>(k) * df;
    mean_square += level_at(r.psd, f) * df * std::pow(G / std::pow(2 * PI * f, times), 2);
  }
  return std::sqrt(mean_square);
}

class RecordMotion : public ::testing::TestWithParam<RecordShape> {};

TEST_P(RecordMotion, VelocityAndDisplacementAgreeWithTheSamplesIntegrals) {
  const RecordShape& shape = GetParam();
  const TempDir work;
  RecordRun record;
  record.channels = {{"x", shape.psd, 11}};
  record.rate_hz = shape.rate_hz;
  record.samples_log2 = shape.samples_log2;
  ASSERT_EQ("", make_record_run(KOLMAREN_RECORD_BINARY, work.path(), "out", record));
  const summary::SummaryRow row = summary::summarise_run(work / "out" / "record");  // one channel: named after the file
  ASSERT_TRUE(row.readable) << row.state;
  const double velocity = integrated_rms(shape, 1);
  const double displacement = integrated_rms(shape, 2);
  EXPECT_NEAR(velocity, number(row.overall_velocity_in_s), 0.02 * velocity);
  EXPECT_NEAR(displacement, number(row.overall_displacement_in), 0.02 * displacement);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RecordMotion,
    ::testing::Values(RecordShape{"flat_20_to_500_hz_at_1_hz", {{20, 0.04}, {500, 0.04}}, 2048, 16},
                      RecordShape{"rising_then_falling_at_2_hz", {{10, 0.001}, {80, 0.04}, {350, 0.04}, {1000, 0.002}}, 4096, 16},
                      RecordShape{"short_record_at_5_hz", {{40, 0.02}, {800, 0.02}}, 2048, 13}),
    [](const ::testing::TestParamInfo<RecordShape>& shape) { return std::string(shape.param.name); });

// The largest extreme response against R sqrt(2 ln(fn T)) of vrs.txt's rows
// computed here, and the fatigue values at natural frequencies between the
// rows against the exact engine at those very frequencies (the row's values
// are read log-log between vrs.txt's rows, printed to five digits).
TEST(SummaryRow, ExtremeResponseAndFatigueAtGivenFrequencies) {
  const TempDir work;
  const fs::path run = work / "flat";
  make_run(run, "4");
  make_run(run, "6.4");
  summary::SummaryOptions options;
  options.at_hz = {50.0, 123.4, 1000.0, 1.0};  // 1 Hz lies below every natural frequency
  options.exponents = {4.0, 6.4, 8.0};         // no b = 8 file
  const summary::SummaryRow row = summary::summarise_run(run, options);
  ASSERT_TRUE(row.readable) << row.state;

  std::istringstream in(read_file(run / "vrs.txt"));
  double best = 0.0;
  std::string best_fn, fn, value;
  while (in >> fn >> value) {
    const double extreme = number(value) * std::sqrt(2.0 * std::log(number(fn) * 60.0));
    if (extreme > best) best = extreme, best_fn = fn;
  }
  EXPECT_NEAR(best, number(row.max_extreme_response_grms), 1e-4 * best);
  EXPECT_EQ(best_fn, row.max_extreme_response_fn_hz);

  const std::vector<double> real_fn = {50.0, 123.4, 1000.0};
  const results::ResponseSpectra exact = results::exact_spectra(
      spectrum::LogLogPsd({{F1, LEVEL}, {F2, LEVEL}}), 10.0, 60.0, {4.0, 6.4}, real_fn, "flat");
  ASSERT_EQ(options.at_hz.size() * options.exponents.size(), row.fatigue_at.size());
  for (std::size_t f = 0; f < real_fn.size(); ++f) {
    for (std::size_t b = 0; b < 2; ++b) {
      SCOPED_TRACE(std::to_string(real_fn[f]) + " Hz, exponent " + std::to_string(b));
      const double expected = exact.fatigue[b].values[f];
      // kolmaren's responses lie within 0.1 % of the exact ones, and x goes
      // as R^b; the column keeps four digits.
      const double exponent = exact.fatigue[b].exponent;
      EXPECT_NEAR(expected, number(row.fatigue_at[f * 3 + b]), (1e-3 * exponent + 5e-4) * expected);
    }
    EXPECT_EQ("", row.fatigue_at[f * 3 + 2]);  // b = 8: no file
  }
  for (std::size_t b = 0; b < 3; ++b) EXPECT_EQ("", row.fatigue_at[3 * 3 + b]);  // 1 Hz
  const std::string header = summary::csv_header(options);
  EXPECT_NE(std::string::npos, header.find(",fatigue_b6p4_at_123p4_hz,")) << header;
  EXPECT_TRUE(header.ends_with(",fatigue_b8_at_1_hz,state\n")) << header;
}

// --units si: every value the G row's times its factor (9.80665 m/s² per G,
// 25.4 mm per inch, 0.0254 m/s per inch/s, 9.80665^b for a fatigue value),
// to the digits each column keeps, and the column names in SI.
TEST(SummaryRow, SiValuesAreTheGValuesTimesTheirFactors) {
  const TempDir work;
  const fs::path run = work / "flat";
  make_run(run, "6.4");
  summary::SummaryOptions g;
  g.at_hz = {100.0};
  g.exponents = {6.4};
  summary::SummaryOptions si = g;
  si.units = spectrum::UnitSystem::si;
  const summary::SummaryRow in_g = summary::summarise_run(run, g);
  const summary::SummaryRow in_si = summary::summarise_run(run, si);
  ASSERT_TRUE(in_si.readable) << in_si.state;
  const struct {
    const std::string& g;
    const std::string& si;
    double factor;
  } cases[] = {{in_g.overall_grms, in_si.overall_grms, 9.80665},
               {in_g.overall_velocity_in_s, in_si.overall_velocity_in_s, 0.0254},
               {in_g.overall_displacement_in, in_si.overall_displacement_in, 25.4},
               {in_g.max_response_grms, in_si.max_response_grms, 9.80665},
               {in_g.max_extreme_response_grms, in_si.max_extreme_response_grms, 9.80665},
               {in_g.max_relative_displacement_in, in_si.max_relative_displacement_in, 25.4},
               {in_g.fatigue_at[0], in_si.fatigue_at[0], std::pow(9.80665, 6.4)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.g + " against " + c.si);
    const double expected = number(c.g) * c.factor;
    EXPECT_NEAR(expected, number(c.si), 1e-3 * expected);  // four digits of the G value, four of the SI
  }
  EXPECT_EQ(in_g.max_response_fn_hz, in_si.max_response_fn_hz);
  EXPECT_EQ(in_g.q, in_si.q);
  const std::string header = summary::csv_header(si);
  for (const char* name : {"run,overall_m_per_s2_rms,overall_velocity_m_per_s,overall_displacement_mm,",
                           ",max_response_m_per_s2_rms,", ",max_extreme_response_m_per_s2,",
                           ",max_relative_displacement_mm,"}) {
    EXPECT_NE(std::string::npos, header.find(name)) << name << " in " << header;
  }
  EXPECT_TRUE(summary::csv_header(g).starts_with("run,overall_grms,overall_velocity_in_per_s,overall_displacement_in,q,"));
}

TEST(ValueAt, LogLogBetweenRowsAndNothingOutside) {
  const std::vector<double> fn = {10.0, 100.0, 1000.0};
  const std::vector<double> x = {1.0, 100.0, 0.0};
  EXPECT_DOUBLE_EQ(100.0, *summary::value_at(fn, x, 100.0));
  EXPECT_NEAR(10.0, *summary::value_at(fn, x, std::sqrt(1000.0)), 1e-12);  // half a decade: half the slope 2
  EXPECT_FALSE(summary::value_at(fn, x, 9.99));
  EXPECT_FALSE(summary::value_at(fn, x, 500.0));  // towards a value of 0
  EXPECT_FALSE(summary::value_at(fn, x, 1001.0));
}

// The statistic rows against hand figures. Two runs of 1 and 2 G: levels 0
// and 6.0206 dB, mean 3.0103, s 4.2572; k of P95/50 from two measurements is
// 2.339 (the handbooks' table), so the limit is 12.968 dB, 4.453 G. A
// fatigue value of b = 4 reads (20 / 4) log10: values 1 and 16 are the same
// levels, and the limit 4.453^4.
TEST(StatisticRow, EnvelopeAndToleranceLimitAgainstHandFigures) {
  summary::SummaryOptions options;
  options.at_hz = {100.0};
  options.exponents = {4.0};
  using Values = std::vector<std::optional<double>>;
  const std::vector<Values> runs = {Values{1.0, 0.5, 0.01, 3.0, 9.0, 0.001, 1.0},
                                    Values{2.0, 0.4, std::nullopt, 6.0, 18.0, 0.004, 16.0}};
  const mission::Statistic envelope = *mission::parse_statistic("max");
  const mission::Statistic p95 = *mission::parse_statistic("p95/50");
  const double hand_limit = std::pow(10.0, (3.0103 + 2.339 * 4.2572) / 20.0);

  const summary::SummaryRow max_row = summary::statistic_row(runs, options, envelope);
  EXPECT_EQ("2", max_row.overall_grms);
  EXPECT_EQ("0.5", max_row.overall_velocity_in_s);
  EXPECT_EQ("", max_row.overall_displacement_in);  // one run lacks it
  EXPECT_EQ("18", max_row.max_extreme_response_grms);
  EXPECT_EQ("16", max_row.fatigue_at.at(0));

  const summary::SummaryRow p95_row = summary::statistic_row(runs, options, p95);
  EXPECT_NEAR(hand_limit, number(p95_row.overall_grms), 2e-3 * hand_limit);
  EXPECT_NEAR(3.0 * hand_limit, number(p95_row.max_response_grms), 2e-3 * 3.0 * hand_limit);
  EXPECT_NEAR(std::pow(hand_limit, 4), number(p95_row.fatigue_at.at(0)), 8e-3 * std::pow(hand_limit, 4));
  EXPECT_EQ("", p95_row.max_response_fn_hz);
  EXPECT_NE(std::string::npos, p95_row.state.find("p95/50 of 2 runs, k = 2.339")) << p95_row.state;

  const summary::SummaryRow alone = summary::statistic_row({runs[0]}, options, p95);
  EXPECT_EQ("", alone.overall_grms);
  EXPECT_NE(std::string::npos, alone.state.find("needs two runs")) << alone.state;
  EXPECT_EQ(1u, alone.fatigue_at.size());
}

// The program: the columns asked for, the statistic rows after the runs',
// the envelope the largest of the runs' values as printed, and a bad --at
// refused with status 2.
TEST(SummaryProgram, AtEnvelopeAndP95Rows) {
  const TempDir work;
  make_run(work / "a", "4", "10");
  make_run(work / "b", "4", "20");
  const ChildResult out = run_child({.program = KOLMAREN_SUMMARY_BINARY,
                                     .args = {"--at", "100,200", "--envelope", "--p95-50", "a", "b"},
                                     .directory = work.path()});
  ASSERT_EQ(0, out.status) << out.err;
  std::istringstream lines(out.out);
  std::vector<std::vector<std::string>> table;
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
    table.push_back(fields);
  }
  ASSERT_EQ(5u, table.size()) << out.out;
  EXPECT_EQ("fatigue_b4_at_100_hz", table[0][12]);
  EXPECT_EQ("fatigue_b6p4_at_200_hz", table[0][15]);
  EXPECT_EQ("envelope", table[3][0]);
  EXPECT_EQ("p95/50", table[4][0]);
  for (const std::size_t column : {1u, 7u, 9u, 11u, 12u, 14u}) {
    SCOPED_TRACE(table[0][column]);
    const double larger = std::max(number(table[1][column]), number(table[2][column]));
    EXPECT_NEAR(larger, number(table[3][column]), 5e-4 * larger);
    // k = 2.339 puts P95/50 of two different values above both.
    if (table[1][column] != table[2][column]) EXPECT_GT(number(table[4][column]), larger);
    else EXPECT_EQ(table[1][column], table[4][column]);
  }
  EXPECT_EQ("", table[1][13]);  // no b = 6.4 file

  const ChildResult refused = run_child(
      {.program = KOLMAREN_SUMMARY_BINARY, .args = {"--at", "0,100", "a"}, .directory = work.path()});
  EXPECT_EQ(2, refused.status);
  EXPECT_NE(std::string::npos, refused.err.find("--at needs natural frequencies")) << refused.err;
}

struct Damage {
  const char* name;
  void (*apply)(const fs::path& run);
  const char* named;  // the row's state names this
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

std::string without_last_line(std::string text) {
  text.pop_back();
  return text.substr(0, text.rfind('\n') + 1);
}

const Damage DAMAGES[] = {
    {"vrs_txt_missing", [](const fs::path& run) { fs::remove(run / "vrs.txt"); }, "vrs.txt"},
    {"rd_vrs_cut_short",
     [](const fs::path& run) { write_file(run / "rd_vrs.txt", without_last_line(read_file(run / "rd_vrs.txt"))); },
     "rd_vrs.txt"},
    {"tsvrs_garbage",
     [](const fs::path& run) {
       std::string text = read_file(run / "tsvrs.txt");
       text.insert(text.find('\n') + 1, "#### \n");
       write_file(run / "tsvrs.txt", text);
     },
     "tsvrs.txt"},
    {"everything_gone", [](const fs::path& run) { fs::remove_all(run); }, "flat"},
};

class DamagedRun : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedRun, GetsARowSayingWhatIsWrong) {
  const TempDir work;
  const fs::path run = work / "flat";
  make_run(run, "4");
  GetParam().apply(run);
  const summary::SummaryRow row = summary::summarise_run(run);
  EXPECT_FALSE(row.readable);
  EXPECT_TRUE(row.state.starts_with("damaged: ")) << row.state;
  EXPECT_NE(std::string::npos, row.state.find(GetParam().named)) << row.state;
  EXPECT_EQ(run.string() + ",,,,,,,,,,,," + summary::csv_field(row.state) + "\n", summary::csv_line(row));
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedRun, ::testing::ValuesIn(DAMAGES),
                         [](const ::testing::TestParamInfo<Damage>& d) { return std::string(d.param.name); });

TEST(Csv, FieldsQuotedWhereTheyWouldBreakTheRow) {
  EXPECT_EQ("runs/a.psd", summary::csv_field("runs/a.psd"));
  EXPECT_EQ("runs/a b.psd", summary::csv_field("runs/a b.psd"));
  EXPECT_EQ("\"a,b\"", summary::csv_field("a,b"));
  EXPECT_EQ("\"say \"\"x\"\"\"", summary::csv_field("say \"x\""));
  EXPECT_EQ("\"two\nlines\"", summary::csv_field("two\nlines"));
  EXPECT_EQ("\" lead\"", summary::csv_field(" lead"));
  EXPECT_EQ("", summary::csv_field(""));
}

struct StatusCase {
  const char* name;
  std::vector<std::string> runs;  // "good", "damaged", "missing"
  std::string input;              // standard input, for "-"
  int status;
  int rows;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class ProgramStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ProgramStatus, FollowsTheRows) {
  const StatusCase& c = GetParam();
  const TempDir work;
  make_run(work / "good", "4");
  make_run(work / "damaged", "4");
  fs::remove(work / "damaged/vrs.out");
  const ChildResult out = run_child(
      {.program = KOLMAREN_SUMMARY_BINARY, .args = c.runs, .directory = work.path(), .input = c.input});
  ASSERT_TRUE(out.exited);
  EXPECT_EQ(c.status, out.status) << out.err;
  std::istringstream lines(out.out);
  int count = 0;
  for (std::string line; std::getline(lines, line);) ++count;
  EXPECT_EQ(c.rows + (c.rows > 0 || c.status != 2 ? 1 : 0), count) << out.out;
  for (const std::string& run : c.runs) {
    if (run == "good" || run == "-") continue;
    EXPECT_NE(std::string::npos, out.err.find("kolmaren-summary: damaged: " + run)) << out.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramStatus,
    ::testing::Values(StatusCase{"all_good", {"good", "good"}, "", 0, 2},
                      StatusCase{"some_damaged", {"good", "damaged"}, "", 1, 2},
                      StatusCase{"none_readable", {"damaged", "missing"}, "", 2, 2},
                      StatusCase{"names_on_standard_input", {"-"}, "good\ndamaged\n\ngood\n", 1, 3},
                      StatusCase{"no_run_directory", {}, "", 2, 0}),
    [](const ::testing::TestParamInfo<StatusCase>& c) { return std::string(c.param.name); });

// The list read through a memory stream: the lines as given, and the caps
// at their exact edges (a line of MAX_LISTED_PATH_BYTES is a path, one more
// byte is not; MAX_LISTED_RUNS runs are read, the next is refused).
TEST(RunList, ReadsLinesUpToItsCapsAndRefusesTheRest) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t runs;     // names given back
    const char* refused;  // the error's start; "" when the list was read whole
  };
  std::string many;
  for (long i = 0; i <= summary::MAX_LISTED_RUNS; ++i) many += "r\n";
  const Case cases[] = {
      {"carriage returns and empty lines", "a\r\n\n\r\nb", 2, ""},
      {"a line of the longest path", std::string(summary::MAX_LISTED_PATH_BYTES, 'p') + "\n", 1, ""},
      {"one byte longer", "a\n" + std::string(summary::MAX_LISTED_PATH_BYTES + 1, 'p') + "\n", 1,
       "list line 2: longer than 4096 bytes"},
      {"a NUL byte", std::string("a\nb\0c\n", 7), 1, "list line 2: a NUL byte"},
      {"one run more than the cap", many, static_cast<std::size_t>(summary::MAX_LISTED_RUNS),
       "list line 100001: more than 100000 run directories"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = c.text;
    std::FILE* in = ::fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(in, nullptr);
    summary::RunList list(in, "list");
    std::size_t runs = 0;
    while (list.next()) ++runs;
    std::fclose(in);
    EXPECT_EQ(runs, c.runs);
    if (std::string(c.refused).empty()) {
      EXPECT_EQ(list.error(), "");
    } else {
      EXPECT_EQ(list.error().find(c.refused), 0u) << list.error();
    }
  }
}

}  // namespace
}  // namespace kolmaren::test_support
