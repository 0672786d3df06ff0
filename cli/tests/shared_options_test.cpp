// The shared options' parsers at the edges of their ranges, and the command
// line's refusal to be read by a name that was never declared.
#include <gtest/gtest.h>

#include <stdexcept>

#include "cli/shared_options.h"

namespace kolmaren::cli {
namespace {

struct NumberCase {
  Expected<double> (*parse)(std::string_view);
  const char* text;
  std::optional<double> value;  // nullopt: refused
};

TEST(SharedOptions, NumbersAtTheEdgesOfTheirRanges) {
  const NumberCase cases[] = {
      {parse_q, "1", 1.0},           {parse_q, "200", 200.0},       {parse_q, "0.9999", std::nullopt},
      {parse_q, "200.0001", std::nullopt}, {parse_q, "1e2", 100.0},
      // Q = 1 / (2 zeta): the ratios of Q 200 and Q 1.
      {parse_damping, "0.0025", 0.0025}, {parse_damping, "0.5", 0.5},
      {parse_damping, "0.00249", std::nullopt}, {parse_damping, "0.5001", std::nullopt},
      {parse_margin, "-100", -100.0}, {parse_margin, "100", 100.0}, {parse_margin, "100.01", std::nullopt},
      {parse_margin, "-100.01", std::nullopt},
      {parse_overtest, "6", 6.0},     {parse_overtest, "-100.01", std::nullopt},
      {parse_life_factor, "0.001", 0.001}, {parse_life_factor, "1000", 1000.0},
      {parse_life_factor, "0.00099", std::nullopt}, {parse_life_factor, "1000.1", std::nullopt},
      {parse_field_duration, "1e-300", 1e-300}, {parse_field_duration, "0", std::nullopt},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.text);
    const Expected<double> value = c.parse(c.text);
    ASSERT_EQ(value.has_value(), c.value.has_value()) << value.reason();
    if (c.value) {
      EXPECT_EQ(*value, *c.value);
    }
  }
}

TEST(SharedOptions, TheDampingRangeIsTheQRange) {
  EXPECT_EQ(1.0 / (2.0 * DAMPING_MIN), Q_MAX);
  EXPECT_EQ(1.0 / (2.0 * DAMPING_MAX), Q_MIN);
}

TEST(SharedOptions, ExponentsKeepTheirOrderAndRefuseRepeats) {
  EXPECT_EQ(*parse_exponents("6.4,4,30"), (std::vector<double>{6.4, 4.0, 30.0}));
  EXPECT_EQ(parse_exponents("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16")->size(), 16u);
  for (const char* bad : {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17", "4,4.0", "30.01", "", "4,,6"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_exponents(bad));
  }
}

TEST(SharedOptions, ABandIsTwoFrequenciesAboveZeroInOrder) {
  const Expected<Band> band = parse_band("0.5:2e3");
  ASSERT_TRUE(band) << band.reason();
  EXPECT_EQ(band->low_hz, 0.5);
  EXPECT_EQ(band->high_hz, 2000.0);
  for (const char* bad : {"0:100", "100:100", "200:100", "100", "100:", ":100", "1:2:3"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_band(bad));
  }
}

TEST(SharedOptions, UnitsAreGOrSi) {
  EXPECT_EQ(*parse_units("g"), spectrum::UnitSystem::g_inch);
  EXPECT_EQ(*parse_units("si"), spectrum::UnitSystem::si);
  for (const char* bad : {"SI", "m/s2", "", "g,si"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_units(bad));
  }
  EXPECT_EQ(parse_units("mm").reason(), "--units needs g (G, inch) or si (m/s², m/s, mm), not 'mm'");
}

// The factors against their definitions: 1 G is 9.80665 m/s² and 1 inch
// 25.4 mm exactly (so 1 in/s is 0.0254 m/s); a PSD goes as the square, a
// fatigue value of exponent b as the power b; G and inch are factor 1.
TEST(Units, FactorsOfTheirDefinitions) {
  using namespace spectrum;
  EXPECT_EQ(acceleration_factor(UnitSystem::si), 9.80665);
  EXPECT_DOUBLE_EQ(velocity_factor(UnitSystem::si), 0.0254);
  EXPECT_EQ(displacement_factor(UnitSystem::si), 25.4);
  EXPECT_DOUBLE_EQ(psd_factor(UnitSystem::si), 96.17038422250);
  EXPECT_NEAR(fatigue_factor(UnitSystem::si, 4.0), 9248.7428, 1e-3);
  for (const double factor : {acceleration_factor(UnitSystem::g_inch), velocity_factor(UnitSystem::g_inch),
                              displacement_factor(UnitSystem::g_inch), psd_factor(UnitSystem::g_inch),
                              fatigue_factor(UnitSystem::g_inch, 6.4)}) {
    EXPECT_EQ(factor, 1.0);
  }
}

TEST(SharedOptions, ARefusalNamesTheOptionItsRangeAndTheValue) {
  EXPECT_EQ(parse_q("500").reason(), "--q needs a Q from 1 to 200, not '500'");
  EXPECT_EQ(parse_band("0:10").reason(), "--band needs LO:HI, two frequencies in Hz above 0 with LO below HI, not '0:10'");
  EXPECT_EQ(parse_report("").reason(), "--report needs a file name");
  EXPECT_EQ(*parse_out_dir("run"), "run");
}

// The levels of NASA-STD-7001A: the maximum expected level +3 dB for two
// minutes per axis to qualify, +3 dB for one minute on a protoflight unit,
// the expected level for one minute to accept; by their exact names only.
TEST(SharedOptions, ALevelIsOneOfTheTableByName) {
  const struct {
    const char* name;
    double margin_db;
    double seconds;
  } levels[] = {{"qualification", 3.0, 120.0}, {"protoflight", 3.0, 60.0}, {"acceptance", 0.0, 60.0}};
  for (const auto& level : levels) {
    SCOPED_TRACE(level.name);
    const Expected<const judge::TestLevel*> parsed = parse_level(level.name);
    ASSERT_TRUE(parsed) << parsed.reason();
    EXPECT_EQ((*parsed)->name, level.name);
    EXPECT_EQ((*parsed)->margin_db, level.margin_db);
    EXPECT_EQ((*parsed)->seconds_per_axis, level.seconds);
  }
  for (const char* bad : {"Qualification", "qual", "", "acceptance "}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_level(bad));
  }
  EXPECT_EQ(parse_level("flight").reason(),
            "--level needs one of qualification, protoflight, acceptance, not 'flight'");
}

// take() reads what parse_command_line took: nothing, the value, or the refusal.
TEST(SharedOptions, TakeGivesNothingTheValueOrTheRefusal) {
  const std::vector<OptionDeclaration> declared = {shared::Q.declaration, shared::MARGIN.declaration};
  const ParsedCommandLine parsed = parse_command_line({"--q", "20", "--margin", "101"}, declared);
  ASSERT_TRUE(parsed.command_line) << parsed.error;
  std::optional<double> q;
  ASSERT_TRUE(take_into(*parsed.command_line, shared::Q, q));
  EXPECT_EQ(q, 20.0);
  double margin = 3.0;
  const Expected<void> refused = take_into(*parsed.command_line, shared::MARGIN, margin);
  EXPECT_EQ(refused.reason(), "--margin needs a number of dB from -100 to 100, not '101'");
  EXPECT_EQ(margin, 3.0);

  const ParsedCommandLine none = parse_command_line({}, declared);
  ASSERT_TRUE(none.command_line);
  const Expected<std::optional<double>> absent = take(*none.command_line, shared::Q);
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->has_value());
}

TEST(SharedOptions, AnOldSpellingOfAProgramKeepsTheSharedNameAndRange) {
  const ParsedCommandLine parsed = parse_command_line({"-q", "0.5"}, {shared::Q.with_old_spellings({"-q"})});
  ASSERT_TRUE(parsed.command_line) << parsed.error;
  EXPECT_EQ(take(*parsed.command_line, shared::Q).reason(), "--q needs a Q from 1 to 200, not '0.5'");
}

// A program that reads an option by a name it never declared ("--margn")
// would never see it given; it is stopped on its first run instead.
TEST(SharedOptions, ReadingAnUndeclaredNameThrows) {
  const ParsedCommandLine parsed = parse_command_line({"--margin", "1"}, {shared::MARGIN.declaration});
  ASSERT_TRUE(parsed.command_line) << parsed.error;
  const CommandLine& line = *parsed.command_line;
  EXPECT_TRUE(line.given("--margin"));
  EXPECT_THROW((void)line.given("--margn"), std::logic_error);
  EXPECT_THROW((void)line.value("--margn"), std::logic_error);
  EXPECT_THROW((void)line.value(shared::Q.declaration), std::logic_error);
  EXPECT_THROW((void)take(line, shared::BAND), std::logic_error);
}

}  // namespace
}  // namespace kolmaren::cli
