/*
 * Turns the text of options shared by several programs into checked values. Each SharedOption
 * pairs a declaration, whose value_needed text states what is accepted, with a parse function that
 * returns the value or a refusal built from that same declaration, so the message and the check
 * use the same limits. Numbers go through parse_within, parse_positive or parse_positive_list from
 * options.h; names only have to be non-empty.
 */
#include "cli/shared_options.h"

#include <algorithm>

#include "cli/formatted.h"

namespace kolmaren::cli {
namespace {

// Built during static initialization; being defined earlier in this file, they are ready before
// the shared declarations below copy them.
const std::string Q_NEEDED = formatted("a Q from %g to %g", Q_MIN, Q_MAX);
const std::string DAMPING_NEEDED =
    formatted("a damping ratio from %g to %g (Q %g to %g)", DAMPING_MIN, DAMPING_MAX, Q_MIN, Q_MAX);
const std::string EXPONENTS_NEEDED = formatted(
    "at most %zu exponents, each above 0 and at most %g and given once, separated by commas (4,6.4)",
    MAX_EXPONENTS, MAX_EXPONENT);
const std::string UNITS_NEEDED = "g (G, inch) or si (m/s², m/s, mm)";
const std::string BAND_NEEDED = "LO:HI, two frequencies in Hz above 0 with LO below HI";
const std::string DB_NEEDED = formatted("a number of dB from %g to %g", -DB_LIMIT, DB_LIMIT);
const std::string DURATION_NEEDED = "a duration in seconds above 0";
const std::string LIFE_FACTOR_NEEDED = formatted("a factor from %g to %g", LIFE_FACTOR_MIN, LIFE_FACTOR_MAX);

// The value when `text` is a decimal number from `low` to `high`, else the
// option's refusal.
Expected<double> number_within(const OptionDeclaration& option, std::string_view text, double low, double high) {
  // Both bounds are included. For "abc" parse_within gives nullopt and the answer reads "--q needs
  // a Q from … to …, not 'abc'".
  const std::optional<double> value = parse_within(text, low, high);
  if (!value) return unexpected(refusal(option, text));
  return *value;
}

// A name a program writes or reads; an empty one is no name.
Expected<std::string> name_of(const OptionDeclaration& option, std::string_view text) {
  // An empty value is refused without quoting it, since "not ''" would tell the user nothing:
  // "--report needs a file name".
  if (text.empty()) return unexpected(option.name + " needs " + option.value_needed);
  return std::string(text);
}

// Compares each value with those after it, by exact equality, so "4,4.0" counts as twice because
// both parse to 4.
bool has_twice(const std::vector<double>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (std::find(values.begin() + static_cast<std::ptrdiff_t>(i) + 1, values.end(), values[i]) != values.end()) {
      return true;
    }
  }
  return false;
}

}  // namespace

namespace shared {
// The parse functions below read these declarations for their refusals, so each option's name and
// wording live in one place.
const SharedOption<double> Q{with_value("--q", Q_NEEDED), parse_q};
const SharedOption<double> DAMPING{with_value("--damping", DAMPING_NEEDED), parse_damping};
const SharedOption<std::vector<double>> EXPONENTS{with_value("--exponents", EXPONENTS_NEEDED), parse_exponents};
const SharedOption<Band> BAND{with_value("--band", BAND_NEEDED), parse_band};
const SharedOption<double> MARGIN{with_value("--margin", DB_NEEDED), parse_margin};
const SharedOption<double> LIFE_FACTOR{with_value("--life-factor", LIFE_FACTOR_NEEDED), parse_life_factor};
const SharedOption<double> OVERTEST{with_value("--overtest", DB_NEEDED), parse_overtest};
const SharedOption<double> FIELD_DURATION{with_value("--field-duration", DURATION_NEEDED), parse_field_duration};
const SharedOption<spectrum::UnitSystem> UNITS{with_value("--units", UNITS_NEEDED), parse_units};
const SharedOption<std::string> MISSION{with_value("--mission", "a mission file"), parse_mission};
const SharedOption<std::string> REPORT{with_value("--report", "a file name"), parse_report};
const SharedOption<std::string> OUT_DIR{with_value("--out-dir", "a directory name"), parse_out_dir};
const SharedOption<std::string> SHAKER{with_value("--shaker", "a shaker file"), parse_shaker};
// The payload range starts at 0 included, unlike durations, which must lie above 0.
const SharedOption<double> PAYLOAD{with_value("--payload", formatted("a mass in kg from 0 to %g", PAYLOAD_MAX_KG)),
                                   parse_payload};
const SharedOption<std::string> DRAWING{with_value("-o", "a file name"), parse_drawing};
const SharedOption<const judge::TestLevel*> LEVEL{with_value("--level", "one of " + judge::test_level_names()),
                                                  parse_level};
}  // namespace shared

// For example, --band given "5" yields "--band needs LO:HI, two frequencies in Hz above 0 with LO
// below HI, not '5'".
std::string refusal(const OptionDeclaration& option, std::string_view text) {
  return option.name + " needs " + option.value_needed + ", not '" + std::string(text) + "'";
}

Expected<double> parse_q(std::string_view text) { return number_within(shared::Q.declaration, text, Q_MIN, Q_MAX); }

Expected<double> parse_damping(std::string_view text) {
  return number_within(shared::DAMPING.declaration, text, DAMPING_MIN, DAMPING_MAX);
}

Expected<std::vector<double>> parse_exponents(std::string_view text) {
  const std::optional<std::vector<double>> list = parse_positive_list(text);
  // The size is checked before has_twice, so the quadratic search only runs on lists no longer
  // than MAX_EXPONENTS.
  if (!list || list->size() > MAX_EXPONENTS || has_twice(*list) ||
      std::any_of(list->begin(), list->end(), [](double b) { return b > MAX_EXPONENT; })) {
    return unexpected(refusal(shared::EXPONENTS.declaration, text));
  }
  return *list;
}

Expected<Band> parse_band(std::string_view text) {
  // Splits at the first colon: in "10:20:30" the high part "20:30" is not a number and is refused,
  // "20:10" fails LO below HI, and text without a colon falls through to the refusal.
  const std::size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    const std::optional<double> low = parse_positive(text.substr(0, colon));
    const std::optional<double> high = parse_positive(text.substr(colon + 1));
    if (low && high && *low < *high) return Band{*low, *high};
  }
  return unexpected(refusal(shared::BAND.declaration, text));
}

Expected<double> parse_margin(std::string_view text) {
  return number_within(shared::MARGIN.declaration, text, -DB_LIMIT, DB_LIMIT);
}

Expected<double> parse_overtest(std::string_view text) {
  return number_within(shared::OVERTEST.declaration, text, -DB_LIMIT, DB_LIMIT);
}

Expected<double> parse_life_factor(std::string_view text) {
  return number_within(shared::LIFE_FACTOR.declaration, text, LIFE_FACTOR_MIN, LIFE_FACTOR_MAX);
}

Expected<double> parse_field_duration(std::string_view text) {
  const std::optional<double> seconds = parse_positive(text);
  if (!seconds) return unexpected(refusal(shared::FIELD_DURATION.declaration, text));
  return *seconds;
}

Expected<std::string> parse_mission(std::string_view text) { return name_of(shared::MISSION.declaration, text); }
Expected<std::string> parse_report(std::string_view text) { return name_of(shared::REPORT.declaration, text); }
Expected<std::string> parse_out_dir(std::string_view text) { return name_of(shared::OUT_DIR.declaration, text); }
Expected<std::string> parse_drawing(std::string_view text) { return name_of(shared::DRAWING.declaration, text); }

Expected<spectrum::UnitSystem> parse_units(std::string_view text) {
  // Only an exact match of unit_system_name is taken; other capitalizations are refused.
  if (text == spectrum::unit_system_name(spectrum::UnitSystem::g_inch)) return spectrum::UnitSystem::g_inch;
  if (text == spectrum::unit_system_name(spectrum::UnitSystem::si)) return spectrum::UnitSystem::si;
  return unexpected(refusal(shared::UNITS.declaration, text));
}

Expected<std::string> parse_shaker(std::string_view text) { return name_of(shared::SHAKER.declaration, text); }

Expected<double> parse_payload(std::string_view text) {
  return number_within(shared::PAYLOAD.declaration, text, 0.0, PAYLOAD_MAX_KG);
}

Expected<const judge::TestLevel*> parse_level(std::string_view text) {
  // A null level means the name is none of the known levels, and the refusal lists them through
  // the declaration's text.
  const judge::TestLevel* level = judge::test_level(text);
  if (level == nullptr) return unexpected(refusal(shared::LEVEL.declaration, text));
  return level;
}

}  // namespace kolmaren::cli
