#include "tailor/options.h"

#include <cmath>
#include <string_view>

#include "cli/options.h"
#include "results/text.h"
#include "spectrum/exact_response.h"

namespace kolmaren::tailor {

namespace {

namespace cli = kolmaren::cli;

// Smallest and largest breakpoint count: two make one straight line; more
// than this is no longer a table a person writes down.
constexpr int MIN_BREAKPOINTS = 2;
constexpr int MAX_BREAKPOINTS = 50;

const std::vector<cli::OptionDeclaration>& declared_options() {
  static const std::vector<cli::OptionDeclaration> declared = {
      cli::with_value("--duration"),       cli::with_value("--margin"),
      cli::with_value("--life-factor"),    cli::with_value("--max-breakpoints"),
      cli::with_value("--band"),           cli::with_value("--field-duration"),
      cli::with_value("--q"),              cli::with_value("--overtest"),
      cli::with_value("--out-dir", "a directory name", {"-o", "--output"}),
      cli::with_value("--exponents", "fatigue exponents above 0 separated by commas (4,6.4)"),
      cli::flag("--as-printed"),
      cli::with_value("--mission", "a mission file"),
      cli::with_value("--report", "a file name"),
  };
  return declared;
}

// LO:HI, two frequencies in Hz above 0 with LO below HI.
bool set_band(const std::string& value, Options& o) {
  const size_t colon = value.find(':');
  if (colon == std::string::npos) return false;
  const auto lo = cli::parse_positive(std::string_view(value).substr(0, colon));
  const auto hi = cli::parse_positive(std::string_view(value).substr(colon + 1));
  if (!lo || !hi || !(*lo < *hi)) return false;
  o.band_lo_hz = lo;
  o.band_hi_hz = hi;
  return true;
}

// Takes one option's value into `o`; the reason when it is not one.
std::string take(const std::string& name, const std::string& value, Options& o) {
  const std::string bad = "option " + name + ": ";
  if (name == "--duration") {
    if (!(o.duration_s = cli::parse_positive(value))) return bad + "not a duration in seconds above 0: " + value;
  } else if (name == "--margin" || name == "--overtest") {
    const auto db = cli::parse_decimal(value);
    if (!db) return bad + "not a number of dB: " + value;
    (name == "--margin" ? o.margin_db : o.overtest_db) = *db;
  } else if (name == "--life-factor") {
    const auto factor = cli::parse_positive(value);
    if (!factor) return bad + "not a factor above 0: " + value;
    o.life_factor = *factor;
  } else if (name == "--max-breakpoints") {
    const auto v = cli::parse_decimal(value);
    if (!v || *v != std::floor(*v) || *v < MIN_BREAKPOINTS || *v > MAX_BREAKPOINTS)
      return bad + "not a whole number from 2 to 50: " + value;
    o.max_breakpoints = static_cast<int>(*v);
  } else if (name == "--band") {
    if (!set_band(value, o)) return bad + "not LO:HI in Hz with LO < HI: " + value;
  } else if (name == "--field-duration") {
    if (!(o.field_duration_s = cli::parse_positive(value))) return bad + "not a duration in seconds above 0: " + value;
  } else if (name == "--q") {
    // The range the exact response is verified for, which the fields' spectra come from.
    if (!(o.q = cli::parse_within(value, spectrum::EXACT_Q_MIN, spectrum::EXACT_Q_MAX)))
      return bad + results::formatted("not a Q from %g to %g: ", spectrum::EXACT_Q_MIN, spectrum::EXACT_Q_MAX) + value;
  } else if (name == "--exponents") {
    if (!(o.exponents = cli::parse_positive_list(value)))
      return bad + "not fatigue exponents above 0 separated by commas: " + value;
  } else if (name == "--out-dir") {
    o.output = value;
  } else if (name == "--mission") {
    o.mission_file = value;
  } else if (name == "--report") {
    o.report_file = value;
  }
  return {};
}

}  // namespace

ParsedOptions parse_options(const std::vector<std::string>& args) {
  const cli::ParsedCommandLine parsed = cli::parse_command_line(args, declared_options());
  if (!parsed.command_line) return {std::nullopt, parsed.error, {}};
  const cli::CommandLine& line = *parsed.command_line;
  Options o;
  o.help = line.help;
  o.version = line.version;
  o.fields = line.operands;
  o.as_printed = line.given("--as-printed");
  for (const cli::OptionDeclaration& declaration : declared_options()) {
    const std::optional<std::string> value = line.value(declaration.name);
    if (!value) continue;
    if (std::string problem = take(declaration.name, *value, o); !problem.empty()) return {std::nullopt, problem, line.notes};
  }
  if (o.help || o.version) return {o, "", line.notes};
  if (!o.mission_file.empty()) {
    // The mission gives the fields, their durations and Q, judged exactly.
    if (!o.fields.empty()) return {std::nullopt, "--mission takes no field directory: " + o.fields.front(), line.notes};
    if (o.field_duration_s) return {std::nullopt, "--field-duration does not go with --mission", line.notes};
    if (o.q) return {std::nullopt, "--q does not go with --mission: the mission file gives Q", line.notes};
    if (o.as_printed) return {std::nullopt, "--as-printed does not go with --mission", line.notes};
  } else if (o.fields.empty()) {
    return {std::nullopt, "no field run directory given (or --mission FILE)", line.notes};
  }
  if (!o.duration_s) return {std::nullopt, "the test duration --duration S is missing", line.notes};
  return {o, "", line.notes};
}

}  // namespace kolmaren::tailor
