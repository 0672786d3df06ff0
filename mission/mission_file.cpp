/*
 * Reads a TOML mission file into a Mission. parse_mission parses the text with toml++, then a
 * Reader walks the root table: first q or damping, then exponents, then each [[phase]] in file
 * order. Each phase is a shock (an analytic pulse, damped sines or measured samples), tonal (fixed
 * tones, tones over a band, or a sweep, with or without a random part) or random (psd, run or
 * runs), followed by duration, occurrences, statistic and kurtosis. Reading stops at the first
 * Fault, which becomes a message giving the file and line; warning_faults keep problems that still
 * leave the file usable. tonal_text, shock_text and tones_input_grms then describe a phase that
 * has been read.
 */
#include "mission/mission_file.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include <toml++/toml.h>

#include "cli/formatted.h"
#include "cli/messages.h"
#include "cli/output_file.h"
#include "cli/shared_options.h"
#include "common/expected.h"
#include "mission/measured_shock.h"
#include "spectrum/damped_sines.h"
#include "results/text.h"
#include "spectrum/analysis.h"
#include "spectrum/kurtosis.h"

namespace kolmaren::mission {
namespace {

namespace fs = std::filesystem;

// Each table may hold only the keys its list names, and unknown_key turns any other key into a
// Fault. Which combinations of keys are allowed is checked later, by the read_ functions.
constexpr const char* MISSION_KEYS[] = {"q", "damping", "exponents", "phase"};
// This one list covers every kind of phase. read_shock_phase, read_source and read_tonal refuse
// the mixtures that cannot go together.
constexpr const char* PHASE_KEYS[] = {"name",     "psd",         "run",       "runs", "duration",
                                      "occurrences", "statistic", "sine",     "sweep", "amplitude",
                                      "shock",    "count",     "kurtosis", "skewness"};
constexpr const char* SHOCK_KEYS[] = {"shape", "peak", "duration", "rise"};
constexpr const char* DAMPED_SINES_KEYS[] = {"shape", "components"};
constexpr const char* COMPONENT_KEYS[] = {"frequency", "amplitude", "damping", "delay"};
// The shape value that sends a shock table to read_damped_sines rather than to the analytic pulse
// path.
constexpr const char* DAMPED_SINES = "damped-sines";
// When record or events is present, read_shock_phase sends the shock table to read_measured_shock
// before any shape is looked at.
constexpr const char* MEASURED_SHOCK_KEYS[] = {"record", "events", "rate", "dataset", "channel"};
constexpr const char* SWEEP_KEYS[] = {"from", "to", "octaves_per_minute", "hz_per_second", "direction", "sweeps"};
// An "up-down" direction doubles a sweep's passes in read_sweep.
constexpr const char* SWEEP_DIRECTIONS[] = {"up", "down", "up-down"};
constexpr const char* BAND_TONE_KEYS[] = {"from", "to", "amplitude"};

// A problem found while reading: the line it is on and the key it is about.
struct Fault {
  int line = 0;
  // The full path of the key, with the phase prefix, such as "phase[2].duration", so the user can
  // find it.
  std::string key;
  std::string what;
};

// toml++ counts source lines from 1, which is the same numbering cli::at_line receives in message.
int line_of(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

template <std::size_t N>
bool known(std::string_view key, const char* const (&keys)[N]) {
  // A linear search over a small fixed array, comparing the table's key with each C string.
  return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// The first key of a table that the mission does not define: a misspelt
// "ocurrences" would otherwise leave its default in force unseen.
template <std::size_t N>
std::optional<Fault> unknown_key(const toml::table& table, const char* const (&keys)[N],
                                 const std::string& prefix) {
  // The loop returns at the first key not in the list, so a read reports only one unknown key.
  for (auto&& [key, node] : table) {
    if (!known(key.str(), keys)) {
      return Fault{static_cast<int>(key.source().begin.line), prefix + std::string(key.str()),
                   "not a key of a mission file"};
    }
  }
  return std::nullopt;
}

// A TOML integer written in decimal (not 0x.., 0o.., 0b..) or a float.
bool decimal_number(const toml::node& node) {
  // toml++ sets a format flag on an integer written in hex, octal or binary, so only
  // value_flags::none counts as decimal. Every float is accepted here, including inf and nan,
  // which positive_number then refuses.
  if (const auto* integer = node.as_integer()) return integer->flags() == toml::value_flags::none;
  return node.is_floating_point();
}

// A finite positive number, or why the value is not one; `unit` follows
// "number" in the reason (" of seconds").
Expected<double> positive_number(const toml::node& node, const std::string& unit = "") {
  // is_number covers both integers and floats, and value<double> converts an integer. For example,
  // 0x10 gives "must be a decimal number", and -2 with unit " of seconds" gives "must be a finite
  // number of seconds above zero".
  if (!node.is_number() || !decimal_number(node)) return unexpected("must be a decimal number" + unit);
  const double value = node.value<double>().value_or(0.0);
  // Writing !(value > 0.0) also rejects NaN, because a NaN fails every comparison.
  if (!std::isfinite(value) || !(value > 0.0)) return unexpected("must be a finite number" + unit + " above zero");
  return value;
}

// One Reader reads one file. It keeps the file's folder, for resolving relative paths, and the
// warnings it gathers along the way.
class Reader {
 public:
  explicit Reader(const fs::path& file) : folder_(file.parent_path()) {}

  std::optional<Fault> read(const toml::table& root, Mission& mission) {
    // The order matters: the root keys are checked before any value, so a misspelt key is reported
    // ahead of whatever problem its absence would cause.
    if (auto fault = unknown_key(root, MISSION_KEYS, "")) return fault;
    if (auto fault = read_q(root, mission)) return fault;
    if (auto fault = read_exponents(root, mission)) return fault;
    const toml::node* phases = root.get("phase");
    // The reading is done into mission directly. After a fault it is left half filled, but
    // parse_mission throws it away.
    if (phases == nullptr) return Fault{1, "phase", "the mission has no [[phase]]"};
    const toml::array* list = phases->as_array();
    if (list == nullptr || !list->is_array_of_tables()) {
      // The key must be a TOML array of tables, written as [[phase]]. A single [phase] table is
      // refused.
      return Fault{line_of(*phases), "phase", "each phase is a [[phase]] table"};
    }
    for (std::size_t i = 0; i < list->size(); ++i) {
      Phase phase;
      // as_table cannot be null here, because is_array_of_tables was checked above. Each phase is
      // read into a fresh Phase and appended only when it has no fault, so the earlier list used
      // for the name check holds only complete phases. i + 1 numbers the phases from 1 in
      // messages.
      if (auto fault = read_phase(*(*list)[i].as_table(), i + 1, mission.phases, phase)) return fault;
      mission.phases.push_back(std::move(phase));
    }
    return std::nullopt;
  }

  std::vector<Fault> warning_faults;  // the file is usable; filled by read_statistic

 private:
  fs::path folder_;

  // Exactly one of q and damping must be given. Damping ζ becomes Q = 1/(2ζ), so damping 0.05
  // gives Q 10.
  std::optional<Fault> read_q(const toml::table& root, Mission& mission) {
    const toml::node* q = root.get("q");
    const toml::node* damping = root.get("damping");
    if (q != nullptr && damping != nullptr) {
      return Fault{line_of(*damping), "damping", "give q or damping, not both"};
    }
    if (q == nullptr && damping == nullptr) return Fault{1, "q", "the mission's q (or damping) is missing"};
    if (q != nullptr) {
      const Expected<double> value = positive_number(*q);
      if (!value) return Fault{line_of(*q), "q", value.reason()};
      mission.q = *value;
    } else {
      const Expected<double> value = positive_number(*damping);
      if (!value) return Fault{line_of(*damping), "damping", value.reason()};
      mission.q = 1.0 / (2.0 * *value);
    }
    // The range is checked after the conversion, so a damping value is held to the same Q bounds.
    // The fault points at whichever key was written.
    if (mission.q < cli::Q_MIN || mission.q > cli::Q_MAX) {
      return Fault{line_of(q != nullptr ? *q : *damping), q != nullptr ? "q" : "damping",
                   cli::formatted("Q %g lies outside %g to %g, the range the exact response is "
                                      "verified for",
                                      mission.q, cli::Q_MIN, cli::Q_MAX)};
    }
    return std::nullopt;
  }

  // An absent list takes DEFAULT_EXPONENTS. A list that is given must be non-empty and no longer
  // than cli::MAX_EXPONENTS, and each entry must be positive, finite, at most cli::MAX_EXPONENT
  // and not repeated. The result is sorted ascending, so [6.4, 4] becomes [4, 6.4].
  std::optional<Fault> read_exponents(const toml::table& root, Mission& mission) {
    const toml::node* node = root.get("exponents");
    if (node == nullptr) {
      mission.exponents.assign(std::begin(DEFAULT_EXPONENTS), std::end(DEFAULT_EXPONENTS));
      return std::nullopt;
    }
    const toml::array* list = node->as_array();
    if (list == nullptr || list->empty()) {
      return Fault{line_of(*node), "exponents", "must be a list of numbers, such as [4, 6.4]"};
    }
    if (list->size() > cli::MAX_EXPONENTS) {
      return Fault{line_of(*node), "exponents", cli::formatted("at most %zu exponents", cli::MAX_EXPONENTS)};
    }
    for (const toml::node& entry : *list) {
      const Expected<double> value = positive_number(entry);
      if (!value) return Fault{line_of(entry), "exponents", "each exponent " + value.reason()};
      if (*value > cli::MAX_EXPONENT) {
        return Fault{line_of(entry), "exponents",
                     cli::formatted("exponent %g is above %g", *value, cli::MAX_EXPONENT)};
      }
      // The duplicate test uses exact double equality against the entries accepted so far, so 4
      // and 4.0 count as the same exponent.
      if (std::find(mission.exponents.begin(), mission.exponents.end(), *value) !=
          mission.exponents.end()) {
        return Fault{line_of(entry), "exponents", cli::formatted("exponent %g given twice", *value)};
      }
      mission.exponents.push_back(*value);
    }
    std::sort(mission.exponents.begin(), mission.exponents.end());
    return std::nullopt;
  }

  std::optional<Fault> read_phase(const toml::table& table, std::size_t number,
                                  const std::vector<Phase>& earlier, Phase& phase) {
    // Phases are numbered from 1, giving prefixes like "phase[3]." in front of every key this
    // phase reports.
    const std::string prefix = cli::formatted("phase[%zu].", number);
    phase.line = line_of(table);
    if (auto fault = unknown_key(table, PHASE_KEYS, prefix)) return fault;

    const toml::node* name = table.get("name");
    if (name == nullptr) return Fault{phase.line, prefix + "name", "every phase needs a name"};
    // is_string is tested first, and the || stops there, so the optional from value<std::string>
    // is dereferenced only when it holds text.
    if (!name->is_string() || name->value<std::string>()->empty()) {
      return Fault{line_of(*name), prefix + "name", "must be a text in quotes that is not empty"};
    }
    phase.name = *name->value<std::string>();
    // Names go to the terminal in every table and message: an ESC or a line
    // break there would rewrite what the user sees.
    if (std::any_of(phase.name.begin(), phase.name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
      return Fault{line_of(*name), prefix + "name", "must not hold a control character (an escape, a line break)"};
    }
    // Names are compared byte for byte, so "Taxi" and "taxi" are different phases.
    for (const Phase& other : earlier) {
      if (other.name == phase.name) {
        return Fault{line_of(*name), prefix + "name",
                     "\"" + phase.name + "\" is the name of an earlier phase too"};
      }
    }
    // A shock phase is read to the end by read_shock_phase, which also reads count and
    // occurrences, so none of the steps below run for it.
    if (const toml::node* shock = table.get("shock")) return read_shock_phase(table, *shock, prefix, phase);
    if (const toml::node* count = table.get("count")) {
      return Fault{line_of(*count), prefix + "count", "counts the shocks of a shock phase: the phase has no shock"};
    }
    // read_tonal must come first: it sets phase.kind and phase.sweep, and read_source decides on
    // those whether a random part is required.
    if (auto fault = read_tonal(table, prefix, phase)) return fault;
    if (auto fault = read_source(table, prefix, phase)) return fault;

    const toml::node* duration = table.get("duration");
    // A sweep's duration is computed by Sweep::seconds from the values read_sweep stored. A
    // duration written in the file would compete with it, so it is refused.
    if (phase.sweep) {
      if (duration != nullptr) {
        return Fault{line_of(*duration), prefix + "duration",
                     "a sweep's duration follows from its band, rate and sweeps: leave it out"};
      }
      phase.duration_s = phase.sweep->seconds();
    } else {
      if (duration == nullptr) return Fault{phase.line, prefix + "duration", "the phase's duration in seconds is missing"};
      const Expected<double> seconds = positive_number(*duration, " of seconds");
      if (!seconds) return Fault{line_of(*duration), prefix + "duration", seconds.reason()};
      phase.duration_s = *seconds;
    }

    // occurrences is overwritten only when the table gives it; otherwise the Phase's default
    // stays.
    if (auto fault = read_whole(table, "occurrences", prefix, phase.occurrences)) return fault;
    // read_statistic counts phase.paths, so it must come after read_source has filled them.
    if (auto fault = read_statistic(table, prefix, phase)) return fault;
    return read_kurtosis(table, prefix, phase);
  }

  // kurtosis = K (and skewness = 0, which the model has) on a random phase
  // of a PSD or a kolmaren run: its spectra by the amplitude-modulated model
  // (spectrum/kurtosis.h).
  std::optional<Fault> read_kurtosis(const toml::table& table, const std::string& prefix, Phase& phase) {
    // skewness is accepted only beside a kurtosis, and only when it is numerically 0.
    // value_or(1.0) makes a value that cannot be converted fail that test too.
    const toml::node* kurtosis = table.get("kurtosis");
    if (const toml::node* skewness = table.get("skewness")) {
      if (kurtosis == nullptr) {
        return Fault{line_of(*skewness), prefix + "skewness", "goes with a kurtosis: give kurtosis = K beside it"};
      }
      if (!skewness->is_number() || skewness->value<double>().value_or(1.0) != 0.0) {
        return Fault{line_of(*skewness), prefix + "skewness",
                     "must be 0: the amplitude-modulated model of a kurtosis is symmetric, and a skewed "
                     "environment is not modelled"};
      }
    }
    if (kurtosis == nullptr) return std::nullopt;
    // Only a phase whose kind is still random is allowed a kurtosis. read_tonal changes the kind
    // for sine and sweep phases, and shock phases never reach this function.
    if (phase.kind != Phase::Kind::random) {
      return Fault{line_of(*kurtosis), prefix + "kurtosis",
                   "applies to a random phase of a PSD or a kolmaren run alone, without tones"};
    }
    const Expected<double> value = positive_number(*kurtosis);
    // The range is inclusive at both ends. A value that is not a positive number gets the same
    // range message as one that is out of range.
    if (!value || !(*value >= spectrum::GAUSSIAN_KURTOSIS && *value <= spectrum::MAX_KURTOSIS)) {
      return Fault{line_of(*kurtosis), prefix + "kurtosis",
                   cli::formatted("must be a number from %g (Gaussian) to %g", spectrum::GAUSSIAN_KURTOSIS,
                                  spectrum::MAX_KURTOSIS)};
    }
    phase.kurtosis = *value;
    return std::nullopt;
  }

  // A whole number from 1 up under `key`, where the table gives one.
  std::optional<Fault> read_whole(const toml::table& table, const char* key, const std::string& prefix, long& value) {
    if (const toml::node* node = table.get(key)) {
      const auto* integer = node->as_integer();
      if (integer == nullptr || integer->flags() != toml::value_flags::none || integer->get() < 1) {
        return Fault{line_of(*node), prefix + key, "must be a whole number from 1 up"};
      }
      value = static_cast<long>(integer->get());
    }
    return std::nullopt;
  }

  // shock = { shape, peak, duration, rise }, count and occurrences; nothing else.
  std::optional<Fault> read_shock_phase(const toml::table& table, const toml::node& node, const std::string& prefix,
                                        Phase& phase) {
    // A shock phase stands alone in its table, so any key of another environment is refused.
    // duration gets its own message because the pulse already fixes it.
    for (const char* other :
         {"psd", "run", "runs", "sine", "sweep", "amplitude", "duration", "statistic", "kurtosis", "skewness"}) {
      if (const toml::node* given = table.get(other)) {
        return Fault{line_of(*given), prefix + other,
                     std::string(other) == "duration"
                         ? "a shock phase's duration is its pulse's (shock.duration): leave it out"
                         : "a shock phase takes no other environment: give it its own phase"};
      }
    }
    const std::string key = prefix + "shock";
    const toml::table* shock = node.as_table();
    if (shock == nullptr) {
      return Fault{line_of(node), key, "must be a table such as { shape = \"half-sine\", peak = 30, duration = 0.011 }"};
    }
    // record and events are tested before shape, so a measured shock needs no shape. A shape of
    // "damped-sines" comes next, and anything else is read as an analytic pulse.
    if (shock->contains("record") || shock->contains("events")) return read_measured_shock(table, *shock, key, prefix, phase);
    if (const toml::node* shape = shock->get("shape"); shape != nullptr && shape->value<std::string>() == DAMPED_SINES) {
      return read_damped_sines(table, *shock, key, prefix, phase);
    }
    // The SHOCK_KEYS check comes after the diversions above, so components or record would be
    // reported as unknown keys here.
    if (auto fault = unknown_key(*shock, SHOCK_KEYS, key + ".")) return fault;
    spectrum::Pulse pulse;
    const toml::node* shape = shock->get("shape");
    // A shape that is missing, not text, or not a name pulse_shape_named knows all give the same
    // fault. The message lists "damped-sines" as well, since that name is routed away above.
    const auto named = shape != nullptr && shape->is_string() ? spectrum::pulse_shape_named(*shape->value<std::string>())
                                                              : std::nullopt;
    if (!named) {
      return Fault{shape != nullptr ? line_of(*shape) : line_of(node), key + ".shape",
                   "must be \"half-sine\", \"sawtooth\", \"trapezoid\" or \"damped-sines\""};
    }
    pulse.shape = *named;
    // A single loop reads peak and duration by the same rule, each with its own unit in the
    // reason.
    for (const auto& [name, value, unit] : {std::tuple{"peak", &pulse.peak_g, " of G"},
                                            std::tuple{"duration", &pulse.duration_s, " of seconds"}}) {
      const toml::node* entry = shock->get(name);
      if (entry == nullptr) return Fault{line_of(node), key + "." + name, "the pulse's " + std::string(name) + " is missing"};
      const Expected<double> number = positive_number(*entry, unit);
      if (!number) return Fault{line_of(*entry), key + "." + name, number.reason()};
      *value = *number;
    }
    const toml::node* rise = shock->get("rise");
    // Comparing the two booleans with != tests that rise is present exactly when the shape is a
    // trapezoid. It is refused on other shapes and required on a trapezoid.
    if ((rise != nullptr) != (pulse.shape == spectrum::PulseShape::trapezoid)) {
      return Fault{rise != nullptr ? line_of(*rise) : line_of(node), key + ".rise",
                   rise != nullptr ? "only a trapezoid has a rise time" : "a trapezoid needs its rise time in seconds"};
    }
    if (rise != nullptr) {
      const Expected<double> seconds = positive_number(*rise, " of seconds");
      if (!seconds) return Fault{line_of(*rise), key + ".rise", seconds.reason()};
      pulse.rise_s = *seconds;
    }
    // pulse_problem returns an empty string when the pulse is usable; any other text is the reason
    // for the fault.
    if (const char* problem = spectrum::pulse_problem(pulse); *problem != '\0') return Fault{line_of(node), key, problem};
    phase.kind = Phase::Kind::shock;
    phase.source = Phase::Source::none;
    phase.pulse = pulse;
    if (auto fault = read_whole(table, "count", prefix, phase.count)) return fault;
    // For example, a duration of 0.011 s with count = 3 gives 0.033 s. count is read just before
    // this line, so either the given value or the default is used.
    phase.duration_s = pulse.duration_s * static_cast<double>(phase.count);  // the time spent in shocks
    // occurrences is read here because read_phase returns early for every shock phase.
    return read_whole(table, "occurrences", prefix, phase.occurrences);
  }

  // shock = { shape = "damped-sines", components = [{ frequency, amplitude,
  // damping, delay }, ...] }: sampled here (spectrum/damped_sines.h) to
  // reach the mission's highest natural frequency.
  std::optional<Fault> read_damped_sines(const toml::table& table, const toml::table& shock, const std::string& key,
                                         const std::string& prefix, Phase& phase) {
    // Each component needs frequency, amplitude and damping, while delay may be left out and keeps
    // DampedSine's default. Here the values are only checked to be decimal numbers; their signs
    // and ranges are left to damped_sines_problem.
    if (auto fault = unknown_key(shock, DAMPED_SINES_KEYS, key + ".")) return fault;
    const toml::node* node = shock.get("components");
    const toml::array* list = node != nullptr ? node->as_array() : nullptr;
    const std::string where = key + ".components";
    if (list == nullptr || list->empty() || !list->is_array_of_tables()) {
      return Fault{node != nullptr ? line_of(*node) : line_of(shock), where,
                   "must be a list such as [{ frequency = 800, amplitude = 40, damping = 0.05, delay = 0 }]"};
    }
    std::vector<spectrum::DampedSine> components;
    for (const toml::node& entry : *list) {
      // Dereferencing is valid because is_array_of_tables was checked above.
      const toml::table& component = *entry.as_table();
      if (auto fault = unknown_key(component, COMPONENT_KEYS, where + ".")) return fault;
      spectrum::DampedSine sine;
      for (const auto& [name, value] : {std::pair{"frequency", &sine.freq_hz}, std::pair{"amplitude", &sine.amplitude_g},
                                        std::pair{"damping", &sine.zeta}, std::pair{"delay", &sine.delay_s}}) {
        const toml::node* number = component.get(name);
        if (number == nullptr) {
          // Only delay may be absent; every other missing name is a fault.
          if (std::string(name) == "delay") continue;
          return Fault{line_of(entry), where + "." + name, "each component needs its " + std::string(name)};
        }
        if (!number->is_number() || !decimal_number(*number)) {
          return Fault{line_of(*number), where + "." + name, "must be a decimal number"};
        }
        *value = number->value<double>().value_or(0.0);
      }
      components.push_back(sine);
    }
    // node is non-null at this point, since list was non-null.
    if (const char* problem = spectrum::damped_sines_problem(components); *problem != '\0') {
      return Fault{line_of(*node), where, problem};
    }
    phase.kind = Phase::Kind::shock;
    phase.source = Phase::Source::none;
    phase.damped_sines = components;
    // The components are sampled once here, up to kolmaren::SWEEP_MAX_HZ, and stored as a single
    // measured shock. damped_sines is kept as well: shock_text checks it before measured, and that
    // order is what tells this phase apart from a recorded one.
    phase.measured.assign(1, spectrum::sampled_damped_sines(components, kolmaren::SWEEP_MAX_HZ));
    if (auto fault = read_whole(table, "count", prefix, phase.count)) return fault;
    const spectrum::SampledShock& sampled = phase.measured.front();
    // Duration is (samples − 1) / rate × count. For example, 1001 samples at 20000 Hz give 0.05 s,
    // and count = 2 makes it 0.1 s.
    phase.duration_s = static_cast<double>(sampled.samples_g.size() - 1) / sampled.rate_hz * static_cast<double>(phase.count);
    return read_whole(table, "occurrences", prefix, phase.occurrences);
  }

  // shock = { record = FILE, rate, dataset, channel } or { events = shocks.csv }:
  // the samples are read here, so that a file that cannot be used is told
  // with the mission's line.
  std::optional<Fault> read_measured_shock(const toml::table& table, const toml::table& shock, const std::string& key,
                                           const std::string& prefix, Phase& phase) {
    // The files are read now, so a file that cannot be used is reported at the shock table's line.
    // The rest is filled in like the other shock paths.
    if (auto fault = unknown_key(shock, MEASURED_SHOCK_KEYS, key + ".")) return fault;
    const int line = line_of(shock);
    // Comparing the two contains results catches both keys at once. Having neither cannot reach
    // this function, because the caller enters only when one of them is present.
    if (shock.contains("record") == shock.contains("events")) {
      return Fault{line, key, "give record (a record whose samples are one shock) or events (a shocks.csv), not both"};
    }
    MeasuredShockFile file;
    for (const auto& [name, path] : {std::pair{"record", &file.record}, std::pair{"events", &file.events}}) {
      if (const toml::node* node = shock.get(name)) {
        if (!node->is_string() || node->value<std::string>()->empty()) {
          return Fault{line_of(*node), key + "." + name, "must be a path in quotes"};
        }
        *path = resolved(*node->value<std::string>());
      }
    }
    if (const toml::node* node = shock.get("rate")) {
      const Expected<double> rate = positive_number(*node, " of Hz");
      if (!rate) return Fault{line_of(*node), key + ".rate", rate.reason()};
      file.rate_hz = *rate;
    }
    for (const auto& [name, text] : {std::pair{"dataset", &file.dataset}, std::pair{"channel", &file.channel}}) {
      if (const toml::node* node = shock.get(name)) {
        // An integer channel is turned into its decimal text (2 becomes "2") and so goes into the
        // same string field as a channel name.
        if (node->is_integer() && std::string(name) == "channel") {
          *text = std::to_string(node->value<long long>().value_or(0));
        } else if (!node->is_string() || node->value<std::string>()->empty()) {
          return Fault{line_of(*node), key + "." + name, "must be a name in quotes"};
        } else {
          *text = *node->value<std::string>();
        }
      }
    }
    Expected<std::vector<spectrum::SampledShock>> shocks = read_measured_shocks(file);
    if (!shocks) return Fault{line, key, shocks.reason()};
    phase.kind = Phase::Kind::shock;
    phase.source = Phase::Source::none;
    phase.measured = std::move(*shocks);
    // Only the file name is kept; it is used by shock_text.
    phase.measured_from = (file.events.empty() ? file.record : file.events).filename().string();
    if (auto fault = read_whole(table, "count", prefix, phase.count)) return fault;
    // The durations of all events are summed, and the lowest sampling rate among them is kept. The
    // lowest rate limits the reach of the whole phase.
    double seconds = 0.0, slowest = INFINITY;
    for (const spectrum::SampledShock& one : phase.measured) {
      seconds += static_cast<double>(one.samples_g.size() - 1) / one.rate_hz;
      slowest = std::min(slowest, one.rate_hz);
    }
    phase.duration_s = seconds * static_cast<double>(phase.count);  // the time spent in shocks
    // A reach below kolmaren::SWEEP_MAX_HZ is only warned of; the phase is still used.
    const double reach = slowest / spectrum::SAMPLED_REACH_DIVISOR;
    if (reach < kolmaren::SWEEP_MAX_HZ) {
      warning_faults.push_back(
          {line, key, cli::formatted("sampled at %g Hz, its SRS holds to %g Hz (a fifth of the rate); above, the "
                                     "samples joined by straight lines keep less of the shock's own content "
                                     "(sinc^2(fn / rate))",
                                     slowest, reach)});
    }
    return read_whole(table, "occurrences", prefix, phase.occurrences);
  }

  std::optional<Fault> read_source(const toml::table& table, const std::string& prefix, Phase& phase) {
    int given = 0;
    // Counts how many of psd, run and runs the table gives.
    for (const char* key : {"psd", "run", "runs"}) given += table.contains(key) ? 1 : 0;
    // A sweep must be the only environment in its phase.
    if (phase.sweep && given > 0) {
      return Fault{phase.line, prefix + "sweep", "a sweep takes no random part (psd, run, runs): give it its own phase"};
    }
    // Fixed tones over a random part make a sine_on_random phase.
    if (phase.kind == Phase::Kind::sine && given == 1) phase.kind = Phase::Kind::sine_on_random;
    // A tonal phase with no random part needs no path. It gets Source::none and skips the path
    // checks below.
    if (phase.tonal() && given == 0) {
      phase.source = Phase::Source::none;
      return std::nullopt;
    }
    // Every remaining case needs exactly one source. Giving none and giving more than one have
    // separate messages.
    if (given != 1) {
      return Fault{phase.line, prefix + "psd",
                   given == 0 ? "the phase names no environment: give psd, run or runs (or sine, or sweep)"
                              : "give exactly one of psd, run and runs"};
    }
    // psd and run are read the same way and differ only in the Source they set. Each adds one
    // resolved path.
    for (const auto& [key, source] : {std::pair{"psd", Phase::Source::psd}, std::pair{"run", Phase::Source::run}}) {
      if (const toml::node* node = table.get(key)) {
        if (!node->is_string() || node->value<std::string>()->empty()) {
          return Fault{line_of(*node), prefix + key, "must be a path in quotes"};
        }
        phase.source = source;
        phase.paths.push_back(resolved(*node->value<std::string>()));
      }
    }
    if (const toml::node* node = table.get("runs")) {
      const toml::array* list = node->as_array();
      if (list == nullptr || list->empty()) {
        return Fault{line_of(*node), prefix + "runs", "must be a list of run directories in quotes"};
      }
      phase.source = Phase::Source::runs;
      // spellings runs parallel to phase.paths, so a duplicate can be quoted as the user wrote
      // both entries. The indices line up because runs is the only source when this loop runs, so
      // paths starts empty.
      std::vector<std::string> spellings;
      for (const toml::node& entry : *list) {
        if (!entry.is_string() || entry.value<std::string>()->empty()) {
          return Fault{line_of(entry), prefix + "runs", "each run must be a path in quotes"};
        }
        const std::string spelling = *entry.value<std::string>();
        const fs::path path = resolved(spelling);
        // One measurement counted twice would narrow the statistic's spread.
        for (std::size_t i = 0; i < phase.paths.size(); ++i) {
          // Entries are compared with cli::same_place rather than as text, so two different
          // spellings of one directory are caught.
          if (cli::same_place(phase.paths[i], path)) {
            return Fault{line_of(entry), prefix + "runs",
                         "\"" + spelling + "\" is the run \"" + spellings[i] +
                             "\" again: each measurement may be counted once"};
          }
        }
        spellings.push_back(spelling);
        phase.paths.push_back(path);
      }
    }
    return std::nullopt;
  }

  // sine = [[Hz, G peak], ...] or amplitude = [...]: pairs of numbers above zero.
  std::optional<Fault> read_pairs(const toml::node& node, const std::string& key, std::vector<spectrum::Tone>& pairs) {
    const toml::array* list = node.as_array();
    if (list == nullptr || list->empty()) {
      return Fault{line_of(node), key, "must be a list of [frequency in Hz, amplitude in G peak] pairs"};
    }
    for (const toml::node& entry : *list) {
      if (auto fault = read_pair(entry, key, pairs)) return fault;
    }
    return std::nullopt;
  }

  // One [Hz, G peak] entry.
  std::optional<Fault> read_pair(const toml::node& entry, const std::string& key, std::vector<spectrum::Tone>& pairs) {
    const toml::array* pair = entry.as_array();
    // Exactly two elements are required, so get(0) and get(1) below are never null.
    if (pair == nullptr || pair->size() != 2) {
      return Fault{line_of(entry), key, "each entry must be [frequency in Hz, amplitude in G peak]"};
    }
    const Expected<double> hz = positive_number(*pair->get(0), " of Hz");
    if (!hz) return Fault{line_of(entry), key, "the frequency " + hz.reason()};
    const Expected<double> g = positive_number(*pair->get(1), " of G peak");
    if (!g) return Fault{line_of(entry), key, "the amplitude " + g.reason()};
    pairs.push_back({*hz, *g});
    return std::nullopt;
  }

  // sine = [...]: each entry [Hz, G peak], or { from, to, amplitude } for a
  // tone over a band.
  std::optional<Fault> read_sine(const toml::node& node, const std::string& key, Phase& phase) {
    const toml::array* list = node.as_array();
    if (list == nullptr || list->empty()) {
      return Fault{line_of(node), key, "must be a list of [frequency in Hz, amplitude in G peak] pairs"};
    }
    for (const toml::node& entry : *list) {
      if (const toml::table* band = entry.as_table()) {
        if (auto fault = read_band_tone(*band, key, phase)) return fault;
        continue;
      }
      if (auto fault = read_pair(entry, key, phase.tones)) return fault;
    }
    return std::nullopt;
  }

  // { from = 80, to = 90, amplitude = 0.8 }: Hz, Hz, G peak.
  std::optional<Fault> read_band_tone(const toml::table& table, const std::string& key, Phase& phase) {
    // All three keys are required, and from must be strictly below to.
    if (auto fault = unknown_key(table, BAND_TONE_KEYS, key + ".")) return fault;
    spectrum::BandTone band{};
    for (const auto& [name, value, unit] : {std::tuple{"from", &band.from_hz, " of Hz"}, std::tuple{"to", &band.to_hz, " of Hz"},
                                            std::tuple{"amplitude", &band.amplitude_g, " of G peak"}}) {
      const toml::node* entry = table.get(name);
      if (entry == nullptr) {
        return Fault{line_of(table), key + "." + name, "a tone over a band needs from, to (Hz) and amplitude (G peak)"};
      }
      const Expected<double> number = positive_number(*entry, unit);
      if (!number) return Fault{line_of(*entry), key + "." + name, number.reason()};
      *value = *number;
    }
    if (!(band.from_hz < band.to_hz)) {
      return Fault{line_of(table), key + ".to", "the band runs from its lower end to its upper"};
    }
    phase.band_tones.push_back(band);
    return std::nullopt;
  }

  std::optional<Fault> read_tonal(const toml::table& table, const std::string& prefix, Phase& phase) {
    const toml::node* sine = table.get("sine");
    const toml::node* sweep = table.get("sweep");
    const toml::node* amplitude = table.get("amplitude");
    // sine and sweep exclude each other, and amplitude belongs only to a sweep.
    if (sine != nullptr && sweep != nullptr) {
      return Fault{line_of(*sweep), prefix + "sweep", "give sine (tones) or sweep, not both"};
    }
    if (sine != nullptr) {
      if (amplitude != nullptr) return Fault{line_of(*amplitude), prefix + "amplitude", "a sweep's amplitude: sine gives each tone its own"};
      if (auto fault = read_sine(*sine, prefix + "sine", phase)) return fault;
      // Compares each fixed tone with the ones before it, using exact equality. Band tones are not
      // part of this check.
      for (std::size_t i = 0; i < phase.tones.size(); ++i) {
        for (std::size_t k = 0; k < i; ++k) {
          if (phase.tones[k].freq_hz == phase.tones[i].freq_hz) {
            return Fault{line_of(*sine), prefix + "sine",
                         cli::formatted("the tone at %g Hz is given twice: add their amplitudes in one", phase.tones[i].freq_hz)};
          }
        }
      }
      phase.kind = Phase::Kind::sine;
      return std::nullopt;
    }
    if (sweep == nullptr) {
      if (amplitude != nullptr) return Fault{line_of(*amplitude), prefix + "amplitude", "belongs to a sweep: the phase has none"};
      return std::nullopt;
    }
    if (amplitude == nullptr) {
      return Fault{line_of(*sweep), prefix + "amplitude", "the sweep's amplitude against frequency is missing"};
    }
    // amplitude is read and checked before read_sweep runs, because read_sweep bounds the band by
    // the first and last amplitude entries.
    if (auto fault = read_pairs(*amplitude, prefix + "amplitude", phase.amplitude)) return fault;
    if (const char* problem = spectrum::amplitude_problem(phase.amplitude); *problem != '\0') {
      return Fault{line_of(*amplitude), prefix + "amplitude", problem};
    }
    phase.kind = Phase::Kind::sweep;
    // phase.kind is set before the sweep is read, but phase.sweep is only set at the end of
    // read_sweep, after every check has passed.
    return read_sweep(*sweep, prefix + "sweep", phase);
  }

  std::optional<Fault> read_sweep(const toml::node& node, const std::string& key, Phase& phase) {
    const toml::table* table = node.as_table();
    if (table == nullptr) {
      return Fault{line_of(node), key, "must be a table such as { from = 10, to = 500, octaves_per_minute = 1 }"};
    }
    if (auto fault = unknown_key(*table, SWEEP_KEYS, key + ".")) return fault;
    spectrum::Sweep sweep;
    for (const auto& [name, value] : {std::pair{"from", &sweep.from_hz}, std::pair{"to", &sweep.to_hz}}) {
      const toml::node* entry = table->get(name);
      if (entry == nullptr) return Fault{line_of(node), key + "." + name, "the sweep's band is missing its end"};
      const Expected<double> hz = positive_number(*entry, " of Hz");
      if (!hz) return Fault{line_of(*entry), key + "." + name, hz.reason()};
      *value = *hz;
    }
    // Swapped ends are refused rather than read as a downward sweep; direction says which way the
    // band is swept.
    if (!(sweep.from_hz < sweep.to_hz)) {
      return Fault{line_of(node), key + ".to", "the band runs from its lower end to its upper: direction says which way it is swept"};
    }
    const toml::node* octaves = table->get("octaves_per_minute");
    const toml::node* hertz = table->get("hz_per_second");
    // Exactly one rate key is required. octaves_per_minute selects the logarithmic law and
    // hz_per_second the linear one.
    if ((octaves == nullptr) == (hertz == nullptr)) {
      return Fault{line_of(node), key + ".octaves_per_minute", "give the rate as octaves_per_minute or hz_per_second, one of them"};
    }
    const toml::node& rate = octaves != nullptr ? *octaves : *hertz;
    const Expected<double> value = positive_number(rate);
    if (!value) return Fault{line_of(rate), key + (octaves != nullptr ? ".octaves_per_minute" : ".hz_per_second"), value.reason()};
    sweep.rate = *value;
    sweep.law = octaves != nullptr ? spectrum::SweepLaw::logarithmic : spectrum::SweepLaw::linear;
    // The default direction is set before any is read, so tonal_text always has one to print.
    phase.sweep_direction = "up";
    if (const toml::node* direction = table->get("direction")) {
      const std::optional<std::string> text = direction->value<std::string>();
      // is_string is tested first, and the || stops there, so *text is read only when the value is
      // a string.
      if (!direction->is_string() || !known(*text, SWEEP_DIRECTIONS)) {
        return Fault{line_of(*direction), key + ".direction", "must be \"up\", \"down\" or \"up-down\""};
      }
      phase.sweep_direction = *text;
    }
    long sweeps = 1;
    if (const toml::node* count = table->get("sweeps")) {
      const auto* integer = count->as_integer();
      if (integer == nullptr || integer->flags() != toml::value_flags::none || integer->get() < 1) {
        return Fault{line_of(*count), key + ".sweeps", "must be a whole number from 1 up"};
      }
      sweeps = static_cast<long>(integer->get());
    }
    // For example, sweeps = 3 with "up-down" gives 6 passes.
    sweep.passes = phase.sweep_direction == "up-down" ? 2 * sweeps : sweeps;
    const double lo = phase.amplitude.front().freq_hz, hi = phase.amplitude.back().freq_hz;
    // The swept band must lie inside the frequencies the amplitude table covers, from its first
    // entry to its last.
    if (sweep.from_hz < lo || sweep.to_hz > hi) {
      return Fault{line_of(node), key, cli::formatted("the band %g to %g Hz reaches beyond the amplitude's %g to %g Hz",
                                                      sweep.from_hz, sweep.to_hz, lo, hi)};
    }
    phase.sweep = sweep;
    return std::nullopt;
  }

  std::optional<Fault> read_statistic(const toml::table& table, const std::string& prefix, Phase& phase) {
    const toml::node* node = table.get("statistic");
    if (node == nullptr) return std::nullopt;
    // Anything that is not a string, or that parse_statistic cannot read, gets the same message.
    const auto statistic = node->is_string() ? parse_statistic(*node->value<std::string>()) : std::nullopt;
    if (!statistic) {
      return Fault{line_of(*node), prefix + "statistic",
                   "must be \"max\" or a tolerance limit such as \"p95/50\" or \"p99/90\""};
    }
    if (const std::string problem = statistic_range_problem(*statistic); !problem.empty()) {
      return Fault{line_of(*node), prefix + "statistic", "\"" + statistic->text + "\": " + problem};
    }
    phase.statistic = *statistic;
    // The envelope kind ("max") needs no measurement count and no tolerance factor.
    if (statistic->kind == Statistic::Kind::envelope) return std::nullopt;
    // psd or run adds a single path, so only runs with two or more entries reach tolerance_factor.
    const int measurements = static_cast<int>(phase.paths.size());
    if (measurements < 2) {
      return Fault{line_of(*node), prefix + "statistic",
                   "\"" + statistic->text + "\" needs two measurements or more (runs = [...]); "
                   "one measurement takes \"max\""};
    }
    phase.tolerance_k = tolerance_factor(measurements, statistic->coverage, statistic->confidence);
    // A large k is only warned of; the statistic still applies.
    if (phase.tolerance_k > LARGE_TOLERANCE_FACTOR) {
      warning_faults.push_back(Fault{
          line_of(*node), prefix + "statistic",
          cli::formatted("%s from %d measurements puts the limit k = %.2f standard deviations "
                             "above their mean",
                             statistic->text.c_str(), measurements, phase.tolerance_k)});
    }
    return std::nullopt;
  }

  fs::path resolved(const std::string& path) const {
    const fs::path given(path);
    // An absolute path is kept as given; a relative one is joined to the mission file's folder,
    // not the working directory. When the file has no parent path, the folder is empty and the
    // given path is returned unchanged.
    return given.is_absolute() ? given : folder_ / given;
  }
};

std::string message(const fs::path& file, const Fault& fault) {
  // The location comes from cli::at_line, followed by the full key and the reason.
  return cli::at_line(file.string(), fault.line) + fault.key + ": " + fault.what;
}

}  // namespace

MissionRead parse_mission(std::string_view text, const fs::path& file) {
  MissionRead read;
  toml::table root;
  try {
    // toml::parse reports a syntax error by throwing; the catch turns it into one message with the
    // parser's line.
    root = toml::parse(text, file.string());
  } catch (const toml::parse_error& error) {
    read.error = cli::at_line(file.string(), static_cast<long>(error.source().begin.line)) +
                 std::string(error.description());
    return read;
  }
  Mission mission;
  mission.file = file;
  Reader reader(file);
  // A fault leaves read.mission empty, and warnings gathered before it are dropped.
  if (const auto fault = reader.read(root, mission)) {
    read.error = message(file, *fault);
    return read;
  }
  // Warnings are kept only when the whole file was read.
  for (const Fault& warning : reader.warning_faults) read.warnings.push_back(message(file, warning));
  read.mission = std::move(mission);
  return read;
}

std::string tonal_text(const Phase& phase) {
  std::string text;
  // A sweep is described on its own and returns early. For example: "log sweep 10-500 Hz, 1
  // octave/min, up-down, 2 passes".
  if (phase.sweep) {
    const spectrum::Sweep& s = *phase.sweep;
    text = s.law == spectrum::SweepLaw::logarithmic
               ? cli::formatted("log sweep %g-%g Hz, %g octave/min", s.from_hz, s.to_hz, s.rate)
               : cli::formatted("linear sweep %g-%g Hz, %g Hz/s", s.from_hz, s.to_hz, s.rate);
    return text + cli::formatted(", %s, %ld pass%s", phase.sweep_direction.c_str(), s.passes, s.passes == 1 ? "" : "es");
  }
  // Fixed tones come first, then band tones, all joined by ", " with "tones " before the first.
  // [[50, 1], [120, 0.5]] gives "tones 50 Hz 1 G, 120 Hz 0.5 G". A phase with neither gives "".
  for (const spectrum::Tone& tone : phase.tones) {
    text += cli::formatted("%s%g Hz %g G", text.empty() ? "tones " : ", ", tone.freq_hz, tone.amplitude_g);
  }
  for (const spectrum::BandTone& band : phase.band_tones) {
    text += cli::formatted("%s%g-%g Hz %g G", text.empty() ? "tones " : ", ", band.from_hz, band.to_hz, band.amplitude_g);
  }
  return text;
}

std::string shock_text(const Phase& phase) {
  // Damped sines are tested before measured, because that path also fills measured.
  if (!phase.damped_sines.empty()) {
    std::string text = "damped sines";
    for (const spectrum::DampedSine& c : phase.damped_sines) {
      // 12 is the length of "damped sines", so only the first component goes without a comma. For
      // example: "damped sines 800 Hz 40 G, 1200 Hz 20 G".
      text += cli::formatted("%s %g Hz %g G", text.size() == 12 ? "" : ",", c.freq_hz, c.amplitude_g);
    }
    return text + cli::formatted(", %ld shock%s", phase.count, phase.count == 1 ? "" : "s");
  }
  if (!phase.measured.empty()) {
    const std::size_t n = phase.measured.size();
    return cli::formatted("measured %s (%zu event%s), %ld shock%s per event", phase.measured_from.c_str(), n,
                          n == 1 ? "" : "s", phase.count, phase.count == 1 ? "" : "s");
  }
  // A phase with no shock of any kind gives an empty text.
  if (!phase.pulse) return "";
  const spectrum::Pulse& p = *phase.pulse;
  // Converts seconds to milliseconds, so 0.011 s prints as 11 ms.
  constexpr double MS = 1e3;
  std::string text = cli::formatted("%s %g G %g ms", spectrum::pulse_shape_name(p.shape), p.peak_g, p.duration_s * MS);
  if (p.shape == spectrum::PulseShape::trapezoid) text += cli::formatted(" (rise %g ms)", p.rise_s * MS);
  return text + cli::formatted(", %ld shock%s", phase.count, phase.count == 1 ? "" : "s");
}

// A sine of peak A has an RMS of A/√2, so each fixed or band tone adds A²/2 to the mean square.
// Tones of 2 G and 1 G give √(2 + 0.5) ≈ 1.58 G.
double tones_input_grms(const Phase& phase) {
  double square = 0.0;
  for (const spectrum::Tone& tone : phase.tones) square += tone.amplitude_g * tone.amplitude_g / 2.0;
  for (const spectrum::BandTone& band : phase.band_tones) square += band.amplitude_g * band.amplitude_g / 2.0;
  // A sweep plays one frequency at a time, so its amplitude points are not summed. The largest
  // A²/2 is taken instead: a 3 G peak gives √4.5 ≈ 2.12 G.
  for (const spectrum::Tone& point : phase.amplitude) {
    square = std::max(square, point.amplitude_g * point.amplitude_g / 2.0);
  }
  return std::sqrt(square);
}

MissionRead read_mission_file(const fs::path& file) {
  // The file is read as text first; results::read_text_file supplies the message used when that
  // fails.
  const results::FileText text = results::read_text_file(file, file.string());
  // When the text cannot be read, the result holds no mission, the read's message and no warnings.
  if (!text.text) return MissionRead{std::nullopt, text.message, {}};
  return parse_mission(*text.text, file);
}

}  // namespace kolmaren::mission
