#include "tailor/options.h"

#include <cmath>
#include <cstdlib>

namespace kolmaren::tailor {

namespace {

// A whole token as a finite number, or nullopt.
std::optional<double> number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> positive(const std::string& text) {
  const auto value = number(text);
  if (!value || !(*value > 0.0)) return std::nullopt;
  return value;
}

// Smallest and largest breakpoint count: two make one straight line; more
// than this is no longer a table a person writes down.
constexpr int MIN_BREAKPOINTS = 2;
constexpr int MAX_BREAKPOINTS = 50;

bool takes_value(const std::string& name) {
  for (const char* known : {"--duration", "--margin", "--life-factor", "--max-breakpoints",
                            "--band", "--field-duration", "--q", "--overtest", "-o", "--output"}) {
    if (name == known) return true;
  }
  return false;
}

}  // namespace

ParsedOptions parse_options(const std::vector<std::string>& args) {
  Options o;
  bool only_fields = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (only_fields || arg.empty() || arg[0] != '-') {
      o.fields.push_back(arg);
      continue;
    }
    if (arg == "--") {
      only_fields = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      o.help = true;
      continue;
    }
    if (arg == "--version") {
      o.version = true;
      continue;
    }
    // Every other option takes a value: --name VALUE or --name=VALUE.
    std::string name = arg;
    std::string value;
    const size_t equals = arg.find('=');
    const bool joined = equals != std::string::npos && arg.rfind("--", 0) == 0;
    if (joined) name = arg.substr(0, equals);
    if (!takes_value(name)) return {std::nullopt, "unknown option " + arg};
    if (joined) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return {std::nullopt, "option " + arg + " needs a value"};
    }
    const std::string bad = "option " + name + ": ";
    if (name == "--duration") {
      if (!(o.duration_s = positive(value))) return {std::nullopt, bad + "not a duration in seconds above 0: " + value};
    } else if (name == "--margin") {
      const auto v = number(value);
      if (!v) return {std::nullopt, bad + "not a number of dB: " + value};
      o.margin_db = *v;
    } else if (name == "--life-factor") {
      const auto v = positive(value);
      if (!v) return {std::nullopt, bad + "not a factor above 0: " + value};
      o.life_factor = *v;
    } else if (name == "--max-breakpoints") {
      const auto v = number(value);
      if (!v || *v != std::floor(*v) || *v < MIN_BREAKPOINTS || *v > MAX_BREAKPOINTS)
        return {std::nullopt, bad + "not a whole number from 2 to 50: " + value};
      o.max_breakpoints = static_cast<int>(*v);
    } else if (name == "--band") {
      const size_t colon = value.find(':');
      const auto lo = colon == std::string::npos ? std::nullopt : positive(value.substr(0, colon));
      const auto hi = colon == std::string::npos ? std::nullopt : positive(value.substr(colon + 1));
      if (!lo || !hi || !(*lo < *hi)) return {std::nullopt, bad + "not LO:HI in Hz with LO < HI: " + value};
      o.band_lo_hz = lo;
      o.band_hi_hz = hi;
    } else if (name == "--field-duration") {
      if (!(o.field_duration_s = positive(value))) return {std::nullopt, bad + "not a duration in seconds above 0: " + value};
    } else if (name == "--q") {
      if (!(o.q = positive(value))) return {std::nullopt, bad + "not a Q above 0: " + value};
    } else if (name == "--overtest") {
      const auto v = number(value);
      if (!v) return {std::nullopt, bad + "not a number of dB: " + value};
      o.overtest_db = *v;
    } else if (name == "-o" || name == "--output") {
      if (value.empty()) return {std::nullopt, bad + "an empty directory name"};
      o.output = value;
    }
  }
  if (o.help || o.version) return {o, ""};
  if (o.fields.empty()) return {std::nullopt, "no field run directory given"};
  if (!o.duration_s) return {std::nullopt, "the test duration --duration S is missing"};
  return {o, ""};
}

}  // namespace kolmaren::tailor
