// The line formatter against the C library: the same bytes for every
// conversion kolmaren uses, over values chosen to break a formatter.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "output/formats.h"
#include "output/number_text.h"
#include "tests/unit/number_samples.h"

namespace kolmaren {
namespace {

std::string text(const Line& line) { return std::string(line.view()); }

// Random values per kind in the differential sample; the formatting
// benchmark's --differential=N runs far more.
constexpr int RANDOM_SAMPLE = 40000;

TEST(NumberText, KnownTexts) {
  struct Case {
    const char* expected;
    const char* format;
    double value;
  } cases[] = {
      {"0.0001", "%.3g", 0.0001},              // the last fixed exponent
      {"1e-05", "%.3g", 1e-5},                 // the first scientific one
      {"1e+03", "%.3g", 999.5},                // a tie rounded to even carries
      {"-0", "%.3g", -0.0},
      {"    1.0312", "%10.5g", 1.03125},       // tie, down to the even digit
      {"   1.234e+04", "%12.3e", 12345.0},     // tie, down to the even digit
      {"0.000000", "%lf", 5e-7},               // just below the tie
      {"-0.000000", "%lf", -1e-7},
      {"   0.2", "%6.1lf", 0.25},
      {"0.062", "%5.3lf", 0.0625},
      {"     -0.01", "%10.2lf", -0.005},       // 0.005 is a little above the tie
      {"        6000", "%12.4g", 6000.0},
      {"1e+300", "%.3g", 1e300},
      {"  4.941e-324", "%12.3e", 4.9406564584124654e-324},
      {"1.2346e+05", "%10.5g", 123456.5},      // wider than the width
      {"       inf", "%10.5g", INFINITY},
      {"        -inf", "%12.3e", -INFINITY},
      {"       nan", "%10.2lf", NAN},
      {"      -nan", "%10.5g", -NAN},
  };
  // The formats come from the table.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, text(format_line(c.format, c.value))) << c.format << " of " << c.value;
#pragma GCC diagnostic pop
}

TEST(NumberText, EveryConversionAsTheLibraryWritesIt) {
  const std::vector<double> values = samples::all_samples(RANDOM_SAMPLE, 20261212);
  std::vector<samples::Mismatch> kept;
  const long mismatches = samples::differential_check(values, kept);
  for (const samples::Mismatch& m : kept)
    ADD_FAILURE() << m.format << " of " << samples::library_text("%.17g", m.value) << ": \""
                  << m.actual << "\" instead of \"" << m.expected << "\"";
  EXPECT_EQ(0, mismatches) << "of " << values.size() << " values per conversion";
}

// The halfway sample must really hold ties: the library's text of a tie
// changes when the value moves by one unit in the last place.
TEST(NumberText, HalfwaySampleHoldsTies) {
  std::mt19937_64 random(7);
  int ties = 0;
  for (double value : samples::halfway_values(random, 50)) {
    for (const char* format : samples::NUMBER_CONVERSIONS) {
      const std::string at = samples::library_text(format, value);
      if (at != samples::library_text(format, std::nextafter(value, 0.0)) &&
          at != samples::library_text(format, std::nextafter(value, value * 2)))
        ++ties;
    }
  }
  EXPECT_GT(ties, 500);
}

// Every line format of the result files and the console, with each value
// of a sample in every place, against snprintf of the same format.
TEST(NumberText, LineFormatsAsTheLibraryWritesThem) {
  const char* formats[] = {APSD_ROW,        VRSIN_ROW, SPECTRUM_ROW,       FATIGUE_ROW,
                           RD_VRS_ROW,      DAMPING_LINE, INPUT_FIRST_ROW, INPUT_ROW,
                           OVERALL_ACCEL_LINE, RESPONSE_ROW, "\n  Q=%lf \n", "\n fe=%lf \n"};
  const std::vector<double> values = samples::all_samples(2000, 99);
  for (const char* format : formats) {
    for (size_t i = 0; i + 3 < values.size(); ++i) {
      const double a = values[i], b = values[i + 1], c = values[i + 2], d = values[i + 3];
      char expected[LINE_CAPACITY];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
      std::snprintf(expected, sizeof expected, format, a, b, c, d);
      ASSERT_EQ(expected, text(format_line(format, a, b, c, d))) << format;
#pragma GCC diagnostic pop
    }
  }
}

TEST(NumberText, IntegersTextAndCutLines) {
  const std::string widest(300, 'x');
  struct Case {
    std::string expected;
    Line line;
  } cases[] = {
      {"-9223372036854775808", format_line("%ld", LONG_MIN)},
      {"9223372036854775807", format_line("%ld", LONG_MAX)},
      {"random_Q-10_b6p4.txt", format_line("random_Q%ld_b%ld%s.txt", -10L, 6L, "p4")},
      {"[         -7]", format_line("[%11ld]", -7L)},
      {"\n        vrs.txt - x \n\n", format_line("\n        %s - x \n\n", "vrs.txt")},
      {"[     ab]", format_line("[%7s]", "ab")},
      {"100%", format_line("%ld%%", 100L)},
      // Flags are left to the library.
      {"[-7   ]", format_line("[%-5ld]", -7L)},
      {"[00042]", format_line("[%05ld]", 42L)},
      {"+1.5", format_line("%+.1lf", 1.5)},
      {"[ 42|-7]", format_line("[%3d|%ld]", 42, -7L)},
      // A conversion left to the library after ones the fast path knows:
      // the library gets every value from the first.
      {"7 x 2.50 0x1f", format_line("%d %s %.2f %#x", 7, "x", 2.5, 31U)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, text(c.line));
  // Five widest numbers exceed the line: cut where snprintf cuts.
  const Line cut = format_line("%lf%lf%lf%lf%lf", -1.7e308, -1.7e308, -1.7e308, -1.7e308,
                               -1.7e308);
  EXPECT_EQ(LINE_CAPACITY - 1, cut.length);
  EXPECT_EQ(samples::library_text("%lf", -1.7e308).substr(0, 100), text(cut).substr(0, 100));
  EXPECT_EQ('\0', cut.text[cut.length]);
}

}  // namespace
}  // namespace kolmaren
