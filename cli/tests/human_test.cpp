// Numbers for people against hand figures: the unit each duration and
// frequency reads best in, four significant digits, no exponent where a
// reader expects a plain number.
#include <gtest/gtest.h>

#include <string>

#include "cli/human.h"

namespace kolmaren::cli {
namespace {

// One case: the rendering function under test, its input and the exact text expected; what also
// becomes the gtest case name, so it must be unique and use only letters, digits and underscores.
struct Shown {
  const char* what;
  std::string (*show)(double);
  double value;
  const char* text;
};

// Found by gtest through argument-dependent lookup, so a failing case is shown by its name rather
// than as raw bytes.
void PrintTo(const Shown& s, std::ostream* os) { *os << s.what; }

// Gives significant, called here with the value alone, the one-parameter signature the show
// pointer holds.
std::string four(double value) { return significant(value); }

// Worked figures: 2.42016e7 s / 3600 = 6722.7 h, shown as 6723 h; 120 s reads as 2 min but 119.5 s
// stays in seconds; 9999.7 rounds at four digits to 10000.
const Shown CASES[] = {
    {"exposure_of_a_life", human_hours, 2.42016e7, "6723 h"},
    {"exposure_of_ten_minutes", human_hours, 600, "0.1667 h"},
    {"phase_of_months", human_duration, 2.16e7, "6000 h"},
    {"phase_of_ten_minutes", human_duration, 600, "10 min"},
    {"two_minutes_read_in_minutes", human_duration, 120, "2 min"},
    {"just_under_two_minutes_in_seconds", human_duration, 119.5, "119.5 s"},
    {"two_hours_read_in_hours", human_duration, 7200, "2 h"},
    {"ninety_minutes", human_duration, 5400, "90 min"},
    {"a_second_and_a_half", human_duration, 1.5, "1.5 s"},
    {"ten_kilohertz", human_frequency, 1e4, "10 kHz"},
    {"just_under_a_kilohertz", human_frequency, 999.9, "999.9 Hz"},
    {"a_kilohertz_and_a_bit", human_frequency, 1234.6, "1.235 kHz"},
    {"twenty_hertz", human_frequency, 20, "20 Hz"},
    {"large_without_exponent", four, 24201600, "24200000"},
    {"rounding_up_a_decade", four, 9999.7, "10000"},
    {"small_plain", four, 0.0125371, "0.01254"},
    {"negative", four, -1.23456, "-1.235"},
    {"below_plain_range", four, 1.23456e-5, "1.235e-05"},
    {"zero", four, 0.0, "0"},
};

class HumanNumbers : public ::testing::TestWithParam<Shown> {};

TEST_P(HumanNumbers, ReadAsAPersonWritesThem) {
  const Shown& s = GetParam();
  EXPECT_EQ(s.text, s.show(s.value));
}

INSTANTIATE_TEST_SUITE_P(Cases, HumanNumbers, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Shown>& shown) { return std::string(shown.param.what); });

}  // namespace
}  // namespace kolmaren::cli
