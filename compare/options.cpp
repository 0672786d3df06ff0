#include "compare/options.h"

#include <cmath>
#include <string_view>
#include <vector>

#include "results/text.h"

namespace kolmaren::compare {
namespace {

enum class Sign { any, positive };

// A finite number, positive where asked; nullopt after setting `error`.
std::optional<double> number_of(const std::string& option, const std::string& text, Sign sign,
                                std::string& error) {
  const std::optional<double> value = results::parse_number(text);
  if (!value || !std::isfinite(*value) || (sign == Sign::positive && !(*value > 0.0))) {
    error = option + " needs " + (sign == Sign::positive ? "a number above 0" : "a number") + ", not '" + text + "'";
    return std::nullopt;
  }
  return value;
}

// LO:HI, two frequencies in Hz with LO below HI.
bool set_band(const std::string& text, Requirement& requirement, std::string& error) {
  const std::size_t colon = text.find(':');
  if (colon != std::string::npos) {
    const std::optional<double> low = results::parse_number(text.substr(0, colon));
    const std::optional<double> high = results::parse_number(text.substr(colon + 1));
    if (low && high && std::isfinite(*low) && std::isfinite(*high) && *low >= 0.0 && *low < *high) {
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
  } else if (option == "--band") {
    return set_band(value, o.requirement, error);
  } else if (option == "--csv" || option == "-o") {
    if (value.empty()) {
      error = option + " needs a file name";
      return false;
    }
    (option == "--csv" ? o.csv_file : o.drawing) = value;
  }
  return error.empty();
}

bool takes_value(const std::string& option) {
  for (const char* name : {"--margin", "--life-factor", "--band", "--overtest", "--field-duration",
                           "--test-duration", "--csv", "-o"}) {
    if (option == name) return true;
  }
  return false;
}

}  // namespace

ParsedOptions parse_options(int argc, const char* const* argv) {
  Options o;
  std::vector<std::string> directories;
  std::string error;
  bool only_directories = false;
  for (int i = 1; i < argc && error.empty(); ++i) {
    std::string arg = argv[i];
    if (only_directories || arg.empty() || arg[0] != '-' || arg == "-") {
      directories.push_back(arg);
    } else if (arg == "--") {
      only_directories = true;
    } else if (arg == "-h" || arg == "--help") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else {
      std::string value;
      const std::size_t equals = arg.find('=');
      if (arg.starts_with("--") && equals != std::string::npos) {
        value = arg.substr(equals + 1);
        arg.resize(equals);
      } else if (takes_value(arg) && i + 1 < argc) {
        value = argv[++i];
      } else if (takes_value(arg)) {
        error = arg + " needs a value";
        break;
      }
      if (!takes_value(arg)) {
        error = "unknown option " + arg;
      } else {
        set_value(o, arg, value, error);
      }
    }
  }
  if (error.empty() && !o.help && !o.version && directories.size() != 2) {
    error = directories.size() < 2 ? "give a field directory and a test directory"
                                   : "more than two directories: " + directories[2];
  }
  if (!error.empty()) return {std::nullopt, error};
  if (directories.size() == 2) {
    o.field_dir = directories[0];
    o.test_dir = directories[1];
  }
  return {o, {}};
}

}  // namespace kolmaren::compare
