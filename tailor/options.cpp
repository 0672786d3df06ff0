/*
 * Turns kolmaren-tailor's arguments into Options: the command line is split against the declared
 * options, each value is read into its field, and then the combinations that cannot go together
 * are refused. --level is read before the rest, so that a --duration read later takes the place of
 * the level's duration. A shock test needs no duration, and every other run needs one. A mission
 * replaces the field directories, along with the Q, field duration and as-printed choices that go
 * with them. Each refusal is a ParsedOptions with no options and the reason, carrying the notes on
 * old spellings used.
 */
#include "tailor/options.h"

#include <cmath>
#include <string_view>

#include "cli/options.h"
#include "cli/shared_options.h"

namespace kolmaren::tailor {

namespace {

namespace cli = kolmaren::cli;
namespace shared = cli::shared;

// Smallest and largest breakpoint count: two make one straight line; more
// than this is no longer a table a person writes down.
constexpr int MIN_BREAKPOINTS = 2;
constexpr int MAX_BREAKPOINTS = 50;

// kolmaren-tailor's own options; the rest are the shared ones (cli/shared_options.h).
const cli::OptionDeclaration DURATION = cli::with_value("--duration");
const cli::OptionDeclaration MAX_BREAKPOINTS_OPTION = cli::with_value("--max-breakpoints");
const cli::OptionDeclaration AS_PRINTED = cli::flag("--as-printed");
const cli::OptionDeclaration SHOCK_TEST = cli::with_value("--shock-test", "half-sine, sawtooth or trapezoid");
const cli::OptionDeclaration MAX_SLOPE = cli::with_value("--max-slope");
const cli::OptionDeclaration KEEP_TONES = cli::flag("--keep-tones");

// The gentlest and steepest limit a profile's slopes may be given, dB/octave:
// below 1 a profile is all but flat across the band, and above 100 a
// segment is a step no controller follows.
constexpr double MIN_SLOPE_LIMIT = 1.0;
constexpr double MAX_SLOPE_LIMIT = 100.0;

// Built once on the first call and then shared. This list decides which spellings
// parse_command_line accepts, and -o and --output stay accepted for --out-dir.
const std::vector<cli::OptionDeclaration>& declared_options() {
  static const std::vector<cli::OptionDeclaration> declared = {
      DURATION,
      shared::MARGIN.declaration,
      shared::LIFE_FACTOR.declaration,
      MAX_BREAKPOINTS_OPTION,
      shared::BAND.declaration,
      shared::FIELD_DURATION.declaration,
      shared::Q.declaration,
      shared::OVERTEST.declaration,
      shared::OUT_DIR.with_old_spellings({"-o", "--output"}),
      shared::EXPONENTS.declaration,
      AS_PRINTED,
      shared::MISSION.declaration,
      shared::REPORT.declaration,
      SHOCK_TEST,
      shared::UNITS.declaration,
      shared::LEVEL.declaration,
      MAX_SLOPE,
      KEEP_TONES,
      shared::SHAKER.declaration,
      shared::PAYLOAD.declaration,
  };
  return declared;
}

// A duration in seconds above 0, left as it is when not given.
Expected<void> take_duration(const cli::CommandLine& line, const cli::OptionDeclaration& option,
                             std::optional<double>& duration) {
  const std::optional<std::string> text = line.value(option);
  if (!text) return {};
  // parse_positive gives nothing for text that is not a number above 0, so a refused value also
  // clears any duration set before, just as the error is returned.
  duration = cli::parse_positive(*text);
  if (!duration) return unexpected("option " + option.name + ": not a duration in seconds above 0: " + *text);
  return {};
}

Expected<void> take_max_breakpoints(const cli::CommandLine& line, int& count) {
  const std::optional<std::string> text = line.value(MAX_BREAKPOINTS_OPTION);
  if (!text) return {};
  const std::optional<double> v = cli::parse_decimal(*text);
  // The value is parsed as a decimal and then checked to be whole and in range: "8" gives 8, while
  // "8.5", "1" and "51" are refused.
  if (!v || *v != std::floor(*v) || *v < MIN_BREAKPOINTS || *v > MAX_BREAKPOINTS) {
    return unexpected("option --max-breakpoints: not a whole number from 2 to 50: " + *text);
  }
  count = static_cast<int>(*v);
  return {};
}

Expected<void> take_shock_test(const cli::CommandLine& line, Options& o) {
  const std::optional<std::string> text = line.value(SHOCK_TEST);
  if (!text) return {};
  // pulse_shape_named gives no shape for an unknown name; that one result both leaves o.shock_test
  // empty and produces the error.
  o.shock_test = spectrum::pulse_shape_named(*text);
  if (!o.shock_test) return unexpected("option --shock-test: not half-sine, sawtooth or trapezoid: " + *text);
  return {};
}

Expected<void> take_band(const cli::CommandLine& line, Options& o) {
  const Expected<std::optional<cli::Band>> band = cli::take(line, shared::BAND);
  if (!band) return unexpected(band.reason());
  // Low and high are set together from one band, which is why later code that finds band_lo_hz set
  // also reads band_hi_hz.
  if (*band) {
    o.band_lo_hz = (*band)->low_hz;
    o.band_hi_hz = (*band)->high_hz;
  }
  return {};
}

// Every option's value into `o`; the first that is not one, in the order
// they are declared, is the reason.
Expected<void> take_max_slope(const cli::CommandLine& line, double& slope) {
  const std::optional<std::string> text = line.value(MAX_SLOPE);
  if (!text) return {};
  // parse_within bounds the value between MIN_SLOPE_LIMIT and MAX_SLOPE_LIMIT, and slope is
  // written only once the value is accepted.
  const std::optional<double> v = cli::parse_within(*text, MIN_SLOPE_LIMIT, MAX_SLOPE_LIMIT);
  if (!v) return unexpected("option --max-slope: not a number of dB/octave from 1 to 100: " + *text);
  slope = *v;
  return {};
}

// --level: its margin and duration where --margin and --duration are not
// given, which otherwise take their place.
Expected<void> take_level(const cli::CommandLine& line, Options& o) {
  if (Expected<void> taken = cli::take_into(line, shared::LEVEL, o.level); !taken) return taken;
  if (o.level == nullptr) return {};
  // Whether --margin and --duration were given is kept so that the report's requirement table can
  // say they replaced the level's values.
  o.margin_overridden = line.given(shared::MARGIN.declaration);
  o.duration_overridden = line.given(DURATION);
  if (!o.margin_overridden) o.margin_db = o.level->margin_db;
  if (!o.duration_overridden) o.duration_s = o.level->seconds_per_axis;
  return {};
}

// Every reader in the braced list below runs, left to right, while the list is built and before
// the loop looks at any result. The first failure in list order is returned even when a later one
// also failed.
Expected<void> take_values(const cli::CommandLine& line, Options& o) {
  o.as_printed = line.given(AS_PRINTED);
  o.keep_tones = line.given(KEEP_TONES);
  // Run first and on its own: the level's margin and duration land in o, and take_duration, which
  // follows, overwrites the level's duration only where --duration was given.
  if (Expected<void> taken = take_level(line, o); !taken) return taken;
  for (Expected<void> taken : {take_duration(line, DURATION, o.duration_s),
                               cli::take_into(line, shared::MARGIN, o.margin_db),
                               cli::take_into(line, shared::LIFE_FACTOR, o.life_factor),
                               take_max_breakpoints(line, o.max_breakpoints),
                               take_max_slope(line, o.max_slope_db_per_octave), take_band(line, o),
                               cli::take_into(line, shared::FIELD_DURATION, o.field_duration_s),
                               cli::take_into(line, shared::Q, o.q),
                               cli::take_into(line, shared::OVERTEST, o.overtest_db),
                               cli::take_into(line, shared::OUT_DIR, o.output),
                               cli::take_into(line, shared::EXPONENTS, o.exponents),
                               cli::take_into(line, shared::MISSION, o.mission_file),
                               cli::take_into(line, shared::REPORT, o.report_file),
                               cli::take_into(line, shared::UNITS, o.units), take_shock_test(line, o),
                               cli::take_into(line, shared::SHAKER, o.shaker_file),
                               cli::take_into(line, shared::PAYLOAD, o.payload_kg)}) {
    if (!taken) return taken;
  }
  return {};
}

}  // namespace

ParsedOptions parse_options(const std::vector<std::string>& args) {
  const cli::ParsedCommandLine parsed = cli::parse_command_line(args, declared_options());
  // A command line that does not split against the declarations is returned without notes.
  if (!parsed.command_line) return {std::nullopt, parsed.error, {}};
  const cli::CommandLine& line = *parsed.command_line;
  Options o;
  o.help = line.help;
  o.version = line.version;
  o.fields = line.operands;
  if (const Expected<void> taken = take_values(line, o); !taken) return {std::nullopt, taken.reason(), line.notes};
  // Help and version return before the consistency checks, so they work with any combination that
  // parsed.
  if (o.help || o.version) return {o, "", line.notes};
  if (o.shock_test) {
    // The shock test stands alone: a pulse and its count, no random profile.
    if (o.mission_file.empty()) return {std::nullopt, "--shock-test tailors for the shocks of a mission: give --mission FILE", line.notes};
    if (o.duration_s) return {std::nullopt, "--duration does not go with --shock-test: a shock test's length is its pulse's", line.notes};
    if (!o.report_file.empty()) return {std::nullopt, "--report does not go with --shock-test", line.notes};
  }
  if (o.keep_tones) {
    // The tones kept are a mission's; a shock test has none.
    if (o.mission_file.empty()) return {std::nullopt, "--keep-tones keeps the tones of a mission: give --mission FILE", line.notes};
    if (o.shock_test) return {std::nullopt, "--keep-tones does not go with --shock-test", line.notes};
  }
  if (!o.mission_file.empty()) {
    // The mission gives the fields, their durations and Q, judged exactly.
    if (!o.fields.empty()) return {std::nullopt, "--mission takes no field directory: " + o.fields.front(), line.notes};
    if (o.field_duration_s) return {std::nullopt, "--field-duration does not go with --mission", line.notes};
    if (o.q) return {std::nullopt, "--q does not go with --mission: the mission file gives Q", line.notes};
    if (o.as_printed) return {std::nullopt, "--as-printed does not go with --mission", line.notes};
  } else if (o.fields.empty()) {
    return {std::nullopt, "no field run directory given (or --mission FILE)", line.notes};
  }
  // Checked by whether --payload was given, not by its value, since payload_kg stays 0 when it is
  // absent.
  if (line.given(shared::PAYLOAD.declaration) && o.shaker_file.empty()) {
    return {std::nullopt, "--payload goes with --shaker FILE", line.notes};
  }
  // Only a shock test may go without a duration; this check is what lets tailor_figure and
  // tailor_html dereference duration_s for a random test.
  if (!o.duration_s && !o.shock_test) return {std::nullopt, "the test duration --duration S is missing", line.notes};
  return {o, "", line.notes};
}

}  // namespace kolmaren::tailor
