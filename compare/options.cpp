/*
 * Turns kolmaren-compare's arguments into Options. The command line is first parsed against the
 * declared options, and each value is taken into its field. The operands are then checked against
 * --test and --mission and stored as the field and test directories. Any failure returns no
 * Options and a message for the user. The conflict and count checks are skipped when --help or
 * --version is given.
 */
#include "compare/options.h"

#include <string_view>
#include <vector>

#include "cli/options.h"
#include "cli/formatted.h"
#include "cli/shared_options.h"
#include "spectrum/kurtosis.h"

namespace kolmaren::compare {
namespace {

namespace shared = cli::shared;

// kolmaren-compare's own options; the rest are the shared ones (cli/shared_options.h).
const cli::OptionDeclaration TEST_DURATION = cli::with_value("--test-duration");
const cli::OptionDeclaration CSV = cli::with_value("--csv", "a file name");
const cli::OptionDeclaration PHASES_CSV = cli::with_value("--phases-csv", "a file name");
const cli::OptionDeclaration AS_PRINTED = cli::flag("--as-printed");
const cli::OptionDeclaration TEST_FILE = cli::with_value("--test", "a file name");
const cli::OptionDeclaration FIELD_KURTOSIS = cli::with_value("--field-kurtosis", "a kurtosis");

// Built once, on the first call, and returned by reference, so parse_command_line sees the same
// list every time. Every option the tool accepts must be in it, shared or its own.
const std::vector<cli::OptionDeclaration>& declared_options() {
  static const std::vector<cli::OptionDeclaration> declared = {
      shared::MARGIN.declaration,  shared::LIFE_FACTOR.declaration, shared::BAND.declaration,
      shared::OVERTEST.declaration, shared::FIELD_DURATION.declaration,                 TEST_DURATION,
      CSV,                         shared::DRAWING.declaration,     shared::REPORT.declaration,
      shared::Q.declaration,       shared::EXPONENTS.declaration,   AS_PRINTED,
      shared::MISSION.declaration, PHASES_CSV,                       TEST_FILE,
      shared::LEVEL.declaration,   FIELD_KURTOSIS, shared::UNITS.declaration, shared::SHAKER.declaration,
      shared::PAYLOAD.declaration,
  };
  return declared;
}

// A duration in seconds above 0, left as it is when not given.
Expected<void> take_duration(const cli::CommandLine& line, const cli::OptionDeclaration& option,
                             std::optional<double>& duration) {
  const std::optional<std::string> text = line.value(option);
  if (!text) return {};
  // Assigned before the check, so text that does not parse leaves the duration empty; the error
  // returned stops the parse anyway.
  duration = cli::parse_positive(*text);
  if (!duration) return unexpected(option.name + " needs a number above 0, not '" + *text + "'");
  return {};
}

// --field-kurtosis: from the Gaussian 3 to the model's largest.
Expected<void> take_kurtosis(const cli::CommandLine& line, std::optional<double>& kurtosis) {
  const std::optional<std::string> text = line.value(FIELD_KURTOSIS);
  if (!text) return {};
  kurtosis = cli::parse_positive(*text);
  // parse_positive already refuses 0 and below. This range test also refuses, for example, 2,
  // which is positive but below the Gaussian 3. Written as a negated conjunction, so any
  // comparison that fails refuses the value.
  if (!kurtosis || !(*kurtosis >= spectrum::GAUSSIAN_KURTOSIS && *kurtosis <= spectrum::MAX_KURTOSIS)) {
    return unexpected(FIELD_KURTOSIS.name + cli::formatted(" needs a number from %g (Gaussian) to %g, not '",
                                                           spectrum::GAUSSIAN_KURTOSIS, spectrum::MAX_KURTOSIS) +
                      *text + "'");
  }
  return {};
}

// --margin, --life-factor, --band and --overtest.
Expected<void> take_requirement(const cli::CommandLine& line, Requirement& requirement) {
  // A level's margin unless --margin is given beside it.
  if (Expected<void> taken = cli::take_into(line, shared::LEVEL, requirement.level); !taken) return taken;
  // The order matters: the level's margin is copied first and --margin, taken next, overwrites it.
  // A level of 6 dB with --margin 3 gives 3 dB and margin_overridden true; the level alone gives 6
  // dB and false.
  if (requirement.level != nullptr) requirement.margin_db = requirement.level->margin_db;
  requirement.margin_overridden = requirement.level != nullptr && line.given(shared::MARGIN.declaration);
  if (Expected<void> taken = cli::take_into(line, shared::MARGIN, requirement.margin_db); !taken) return taken;
  if (Expected<void> taken = cli::take_into(line, shared::LIFE_FACTOR, requirement.life_factor); !taken) return taken;
  // The band bounds are written only when --band is given; otherwise the requirement keeps the
  // bounds it already holds.
  const Expected<std::optional<cli::Band>> band = cli::take(line, shared::BAND);
  if (!band) return unexpected(band.reason());
  if (*band) {
    requirement.band_low_hz = (*band)->low_hz;
    requirement.band_high_hz = (*band)->high_hz;
  }
  return cli::take_into(line, shared::OVERTEST, requirement.overtest_db);
}

// Every option's value into `o`, in the order they are declared.
Expected<void> take_values(const cli::CommandLine& line, Options& o) {
  o.spectra.as_printed = line.given(AS_PRINTED);
  // The braced list evaluates every take, left to right, before the loop looks at any result. So
  // all these fields are written, and the first failure in list order is the one reported.
  for (Expected<void> taken :
       {take_requirement(line, o.requirement), cli::take_into(line, shared::FIELD_DURATION, o.field_duration),
        take_duration(line, TEST_DURATION, o.test_duration), take_kurtosis(line, o.field_kurtosis),
        cli::take_into(line, shared::Q, o.q),
        cli::take_into(line, shared::EXPONENTS, o.spectra.exponents)}) {
    if (!taken) return taken;
  }
  // An empty string means the option was not given, as Options reads these fields.
  o.csv_file = line.value(CSV).value_or("");
  o.phases_csv = line.value(PHASES_CSV).value_or("");
  o.test_file = line.value(TEST_FILE).value_or("");
  for (Expected<void> taken : {cli::take_into(line, shared::REPORT, o.report_file),
                               cli::take_into(line, shared::DRAWING, o.drawing),
                               cli::take_into(line, shared::MISSION, o.mission_file),
                               cli::take_into(line, shared::UNITS, o.units),
                               cli::take_into(line, shared::SHAKER, o.shaker_file),
                               cli::take_into(line, shared::PAYLOAD, o.payload_kg)}) {
    if (!taken) return taken;
  }
  // The payload is what rides on a shaker's armature: no shaker, no payload.
  if (line.given(shared::PAYLOAD.declaration) && o.shaker_file.empty()) {
    return unexpected("--payload goes with --shaker FILE");
  }
  return {};
}

// What --mission leaves no room for: a field directory, and the options that
// speak of one (its duration, its Q, its printed values); the mission sets
// the field's durations, Q and exponents and is judged exactly.
// What --test leaves no room for: a test directory and the options that
// speak of one; the field is --mission's or the one directory given.
std::string test_file_conflict(const Options& o, std::size_t directories) {
  // The order of these checks decides which message is shown when several options conflict. The
  // directory count is checked last.
  if (o.test_duration) return "--test-duration does not go with --test: each of its phases has its duration";
  if (o.field_kurtosis) return "--field-kurtosis does not go with --test: judge the field run against a test run";
  if (o.spectra.as_printed) return "--as-printed does not go with --test: a test file is judged exactly";
  if (o.q) return "--q does not go with --test: the test file gives Q";
  if (o.mission_file.empty()) {
    // Without --mission, a test file needs exactly the field's directory. With --mission it takes
    // none, since the mission is the field.
    return directories == 1 ? std::string() : "--test FILE takes one directory, the field's (or --mission FILE and none)";
  }
  return directories == 0 ? std::string() : "--test FILE with --mission FILE takes no directory";
}

// Without --mission, only --phases-csv is refused. With it, exactly one directory, the test's, is
// allowed, and the field options the mission file settles are refused.
std::string mission_conflict(const Options& o, std::size_t directories) {
  if (o.mission_file.empty()) {
    return o.phases_csv.empty() ? std::string() : "--phases-csv needs --mission FILE";
  }
  if (directories != 1) {
    return directories == 0 ? "--mission FILE needs a test directory"
                            : "--mission FILE takes one directory, the test's; the mission is the field";
  }
  if (o.field_duration) return "--field-duration does not go with --mission: each phase has its duration";
  if (o.field_kurtosis) return "--field-kurtosis does not go with --mission: give its phases kurtosis = K";
  if (o.q) return "--q does not go with --mission: the mission file gives Q";
  if (o.spectra.as_printed) return "--as-printed does not go with --mission: a mission is judged exactly";
  return {};
}

}  // namespace

ParsedOptions parse_options(int argc, const char* const* argv) {
  const cli::ParsedCommandLine parsed = cli::parse_command_line(argc, argv, declared_options());
  // A command line that fails to parse yields no Options, only the parser's error.
  if (!parsed.command_line) return {std::nullopt, parsed.error};
  const cli::CommandLine& line = *parsed.command_line;
  Options o;
  o.help = line.help;
  o.version = line.version;
  if (const Expected<void> taken = take_values(line, o); !taken) return {std::nullopt, taken.reason()};
  const std::vector<std::string>& directories = line.operands;
  // The --test branch returns here, so the mission checks and the two-directory rule below never
  // apply to it.
  if (!o.help && !o.version && !o.test_file.empty()) {
    if (std::string conflict = test_file_conflict(o, directories.size()); !conflict.empty()) return {std::nullopt, conflict};
    // With --mission there is no directory, and field_dir stays empty.
    if (!directories.empty()) o.field_dir = directories[0];
    return {o, {}};
  }
  if (!o.help && !o.version) {
    if (std::string conflict = mission_conflict(o, directories.size()); !conflict.empty()) {
      return {std::nullopt, conflict};
    }
    // Without --mission, exactly two operands are needed, the field's then the test's. Three or
    // more name the first extra one, directories[2], in the message.
    if (o.mission_file.empty() && directories.size() != 2) {
      return {std::nullopt, directories.size() < 2
                                ? "give a field directory and a test directory (or --mission FILE and a test directory)"
                                : "more than two directories: " + directories[2]};
    }
  }
  // Also reached with --help or --version, where no count was checked. Directories are stored only
  // when their count fits one of these forms.
  if (!o.mission_file.empty() && directories.size() == 1) {
    o.test_dir = directories[0];
  } else if (directories.size() == 2) {
    o.field_dir = directories[0];
    o.test_dir = directories[1];
  }
  return {o, {}};
}

}  // namespace kolmaren::compare
