#include "compare/options.h"

#include <string_view>
#include <vector>

#include "cli/options.h"

namespace kolmaren::compare {
namespace {

enum class Sign { any, positive };

// A finite decimal number, positive where asked; nullopt after setting `error`.
std::optional<double> number_of(const std::string& option, const std::string& text, Sign sign,
                                std::string& error) {
  const std::optional<double> value = sign == Sign::positive ? cli::parse_positive(text) : cli::parse_decimal(text);
  if (!value) {
    error = option + " needs " + (sign == Sign::positive ? "a number above 0" : "a number") + ", not '" + text + "'";
  }
  return value;
}

// LO:HI, two frequencies in Hz with LO below HI.
bool set_band(const std::string& text, Requirement& requirement, std::string& error) {
  const std::size_t colon = text.find(':');
  if (colon != std::string::npos) {
    const std::optional<double> low = cli::parse_decimal(std::string_view(text).substr(0, colon));
    const std::optional<double> high = cli::parse_decimal(std::string_view(text).substr(colon + 1));
    if (low && high && *low >= 0.0 && *low < *high) {
      requirement.band_low_hz = low;
      requirement.band_high_hz = high;
      return true;
    }
  }
  error = "--band needs LO:HI, two frequencies in Hz with LO below HI, not '" + text + "'";
  return false;
}

// Sets the option's value; false after setting `error`.
bool set_value(Options& o, const std::string& option, const std::string& value, std::string& error) {
  std::optional<double> number;
  if (option == "--margin" && (number = number_of(option, value, Sign::any, error))) {
    o.requirement.margin_db = *number;
  } else if (option == "--life-factor" && (number = number_of(option, value, Sign::positive, error))) {
    o.requirement.life_factor = *number;
  } else if (option == "--overtest" && (number = number_of(option, value, Sign::any, error))) {
    o.requirement.overtest_db = *number;
  } else if (option == "--field-duration" && (number = number_of(option, value, Sign::positive, error))) {
    o.field_duration = number;
  } else if (option == "--test-duration" && (number = number_of(option, value, Sign::positive, error))) {
    o.test_duration = number;
  } else if (option == "--q" && (number = number_of(option, value, Sign::positive, error))) {
    o.q = number;
  } else if (option == "--exponents") {
    o.spectra.exponents = cli::parse_positive_list(value);
    if (!o.spectra.exponents) {
      error = "--exponents needs fatigue exponents above 0 separated by commas (4,6.4), not '" + value + "'";
    }
  } else if (option == "--band") {
    return set_band(value, o.requirement, error);
  } else if (option == "--csv") {
    o.csv_file = value;
  } else if (option == "--report") {
    o.report_file = value;
  } else if (option == "-o") {
    o.drawing = value;
  } else if (option == "--mission") {
    o.mission_file = value;
  } else if (option == "--phases-csv") {
    o.phases_csv = value;
  }
  return error.empty();
}

const std::vector<cli::OptionDeclaration>& declared_options() {
  static const std::vector<cli::OptionDeclaration> declared = {
      cli::with_value("--margin"),         cli::with_value("--life-factor"),
      cli::with_value("--band"),           cli::with_value("--overtest"),
      cli::with_value("--field-duration"), cli::with_value("--test-duration"),
      cli::with_value("--csv", "a file name"), cli::with_value("-o", "a file name"),
      cli::with_value("--report", "a file name"),
      cli::with_value("--q", "a Q above 0"),   cli::with_value("--exponents", "fatigue exponents (4,6.4)"),
      cli::flag("--as-printed"),
      cli::with_value("--mission", "a mission file"), cli::with_value("--phases-csv", "a file name"),
  };
  return declared;
}

// What --mission leaves no room for: a field directory, and the options that
// speak of one (its duration, its Q, its printed values); the mission sets
// the field's durations, Q and exponents and is judged exactly.
std::string mission_conflict(const Options& o, std::size_t directories) {
  if (o.mission_file.empty()) {
    return o.phases_csv.empty() ? std::string() : "--phases-csv needs --mission FILE";
  }
  if (directories != 1) {
    return directories == 0 ? "--mission FILE needs a test directory"
                            : "--mission FILE takes one directory, the test's; the mission is the field";
  }
  if (o.field_duration) return "--field-duration does not go with --mission: each phase has its duration";
  if (o.q) return "--q does not go with --mission: the mission file gives Q";
  if (o.spectra.as_printed) return "--as-printed does not go with --mission: a mission is judged exactly";
  return {};
}

}  // namespace

ParsedOptions parse_options(int argc, const char* const* argv) {
  const cli::ParsedCommandLine parsed = cli::parse_command_line(argc, argv, declared_options());
  if (!parsed.command_line) return {std::nullopt, parsed.error};
  const cli::CommandLine& line = *parsed.command_line;
  Options o;
  o.help = line.help;
  o.version = line.version;
  o.spectra.as_printed = line.given("--as-printed");
  std::string error;
  for (const cli::OptionDeclaration& declaration : declared_options()) {
    const std::optional<std::string> value = line.value(declaration.name);
    if (value && !set_value(o, declaration.name, *value, error)) return {std::nullopt, error};
  }
  const std::vector<std::string>& directories = line.operands;
  if (!o.help && !o.version) {
    if (std::string conflict = mission_conflict(o, directories.size()); !conflict.empty()) {
      return {std::nullopt, conflict};
    }
    if (o.mission_file.empty() && directories.size() != 2) {
      return {std::nullopt, directories.size() < 2
                                ? "give a field directory and a test directory (or --mission FILE and a test directory)"
                                : "more than two directories: " + directories[2]};
    }
  }
  if (!o.mission_file.empty() && directories.size() == 1) {
    o.test_dir = directories[0];
  } else if (directories.size() == 2) {
    o.field_dir = directories[0];
    o.test_dir = directories[1];
  }
  return {o, {}};
}

}  // namespace kolmaren::compare
