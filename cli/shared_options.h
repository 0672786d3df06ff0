// The options several kolmaren programs take, declared once: each has one
// spelling, one range and one refusal, so that `--q 500` is refused in the
// same words (and with the same status, 2) by every program that takes --q.
//
// A program lists the handles among its declarations and reads them back
// with take() or take_into(); it keeps no range or message of its own:
//
//   parse_command_line(args, {shared::Q.declaration, shared::REPORT.declaration});
//   if (Expected<void> q = take_into(line, shared::Q, options.q); !q) return q.reason();
//
// The refusal of a bad value is "NAME needs WHAT, not 'VALUE'", and of a
// missing one "NAME needs WHAT", WHAT naming the range.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "common/expected.h"
#include "judge/test_levels.h"
#include "spectrum/exact_response.h"
#include "spectrum/units.h"

namespace kolmaren::cli {

// Q from 1 to 200: the range the exact response is verified for, which every
// judgement of a run, a record and a mission rests on (the results library
// and mission files refuse any other Q).
inline constexpr double Q_MIN = spectrum::EXACT_Q_MIN;
inline constexpr double Q_MAX = spectrum::EXACT_Q_MAX;
// The damping ratios of that range of Q, zeta = 1 / (2 Q): 0.0025 to 0.5.
inline constexpr double DAMPING_MIN = 1.0 / (2.0 * Q_MAX);
inline constexpr double DAMPING_MAX = 1.0 / (2.0 * Q_MIN);

// Each exponent adds a sum to every row and tracker; a handful is what a
// fatigue study compares.
inline constexpr std::size_t MAX_EXPONENTS = 16;
// S-N exponents of metals and solder joints lie between 3 and 10; beyond 30
// the fatigue values of responses of tens of G near the edge of double range.
inline constexpr double MAX_EXPONENT = 30.0;

// A margin or an over-test threshold of 100 dB is a factor of 10^5 in
// amplitude, beyond any test; within it the fatigue factor 10^(b dB / 20)
// stays finite for every exponent allowed (10^150 at b = 30).
inline constexpr double DB_LIMIT = 100.0;

// A thousand lives either way: (20 / b) log10 L is then within 15 dB at
// b = 4, beyond every life factor a test programme asks for.
inline constexpr double LIFE_FACTOR_MIN = 1e-3;
inline constexpr double LIFE_FACTOR_MAX = 1e3;

// A payload (item and fixture) up to 100 t, beyond every shaker's table; 0
// checks the armature alone.
inline constexpr double PAYLOAD_MAX_KG = 1e5;

// The band of --band LO:HI, in Hz: 0 < low_hz < high_hz. Above 0 because
// both ends lie on logarithmic axes (a breakpoint of a test PSD, a natural
// frequency), where 0 Hz is none; natural frequencies start at 5 Hz, so a
// band from 0 would judge nothing more than one from 1.
struct Band {
  double low_hz = 0.0;
  double high_hz = 0.0;
};

// One shared option: its declaration (name, what its value is, no old
// spellings) and the parser of its value.
template <class T>
struct SharedOption {
  OptionDeclaration declaration;
  Expected<T> (*parse)(std::string_view text);

  // The declaration with a program's own old spellings (kolmaren-tailor's
  // -o and --output for --out-dir); the name, range and refusal stay.
  OptionDeclaration with_old_spellings(std::vector<std::string> old) const {
    OptionDeclaration d = declaration;
    d.old_spellings = std::move(old);
    return d;
  }
};

// The parsers; each refuses in the words of its option's refusal().
Expected<double> parse_q(std::string_view text);
Expected<double> parse_damping(std::string_view text);  // the ratio
Expected<std::vector<double>> parse_exponents(std::string_view text);  // in the order given
Expected<Band> parse_band(std::string_view text);
Expected<double> parse_margin(std::string_view text);       // dB
Expected<double> parse_overtest(std::string_view text);     // dB
Expected<double> parse_life_factor(std::string_view text);
Expected<double> parse_field_duration(std::string_view text);  // s
Expected<std::string> parse_mission(std::string_view text);   // a file name
Expected<std::string> parse_report(std::string_view text);    // a file name
Expected<std::string> parse_out_dir(std::string_view text);   // a directory name
Expected<std::string> parse_drawing(std::string_view text);   // -o NAME
Expected<spectrum::UnitSystem> parse_units(std::string_view text);  // g or si
Expected<const judge::TestLevel*> parse_level(std::string_view text);  // a level of judge/test_levels.h
Expected<std::string> parse_shaker(std::string_view text);   // a file name
Expected<double> parse_payload(std::string_view text);       // kg

namespace shared {
// Defined in shared_options.cpp; read them from functions (main on), not
// from another file's static initialisation.
extern const SharedOption<double> Q;                      // --q Q
extern const SharedOption<double> DAMPING;                // --damping RATIO
extern const SharedOption<std::vector<double>> EXPONENTS;  // --exponents 4,6.4
extern const SharedOption<Band> BAND;                     // --band LO:HI
extern const SharedOption<double> MARGIN;                 // --margin DB
extern const SharedOption<double> LIFE_FACTOR;            // --life-factor L
extern const SharedOption<double> OVERTEST;               // --overtest DB
extern const SharedOption<double> FIELD_DURATION;         // --field-duration S
extern const SharedOption<std::string> MISSION;           // --mission FILE
extern const SharedOption<std::string> REPORT;            // --report FILE
extern const SharedOption<std::string> OUT_DIR;           // --out-dir DIR
extern const SharedOption<std::string> DRAWING;           // -o NAME
// --units g|si: the units values are shown in (spectrum/units.h). Input
// files are read in G and inch whatever it says; kolmaren-record's own
// --units names its samples' units and takes si as well.
extern const SharedOption<spectrum::UnitSystem> UNITS;    // --units g|si
extern const SharedOption<const judge::TestLevel*> LEVEL;  // --level qualification|protoflight|acceptance
extern const SharedOption<std::string> SHAKER;            // --shaker FILE, a shaker's ratings (judge/shaker.h)
extern const SharedOption<double> PAYLOAD;                // --payload KG, item and fixture on the shaker
}  // namespace shared

// "NAME needs WHAT, not 'VALUE'": the one refusal of a bad value.
std::string refusal(const OptionDeclaration& option, std::string_view text);

// The option's value on the command line: nullopt when it was not given,
// the refusal when it is not one.
template <class T>
Expected<std::optional<T>> take(const CommandLine& line, const SharedOption<T>& option) {
  const std::optional<std::string> text = line.value(option.declaration);
  if (!text) return std::optional<T>();
  Expected<T> value = option.parse(*text);
  if (!value) return unexpected(value.reason());
  return std::optional<T>(std::move(*value));
}

// The same into a program's own field (a T or an optional of it), left as
// it is when the option was not given.
template <class T, class Field>
Expected<void> take_into(const CommandLine& line, const SharedOption<T>& option, Field& field) {
  Expected<std::optional<T>> taken = take(line, option);
  if (!taken) return unexpected(taken.reason());
  if (*taken) field = std::move(**taken);
  return {};
}

}  // namespace kolmaren::cli
