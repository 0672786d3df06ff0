// The response spectra of a mission, computed exactly from its phases'
// PSDs at the mission's Q: the fatigue values add up over the phases
// (Miner's rule: each phase's value for its duration times its
// occurrences), the response and the extreme response are enveloped (each
// phase's extreme for its whole exposure). A phase measured several times
// first combines its measurements by its statistic.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "mission/mission_file.h"
#include "mission/statistic.h"
#include "results/response_spectra.h"
#include "spectrum/exact_response.h"

namespace kolmaren::mission {

// A phase with its environments loaded: one PSD per measurement.
struct PhaseEnvironment {
  Phase phase;
  std::vector<spectrum::LogLogPsd> measurements;
  std::vector<std::string> origins;  // where each came from, for messages
  // Per measurement: the spectra measured in a record (a kolmaren-record
  // channel folder, at the mission's Q, for the record's own length), used
  // as they stand; nullopt, or no entry, where the PSD is computed exactly.
  std::vector<std::optional<results::ResponseSpectra>> measured = {};
};

// How many of the first rows of fn_hz every phase holds: all of them, but a
// record's spectra stop at a tenth of its sample rate. `error` where a
// record lists other natural frequencies or lacks an exponent; `shortest`
// names the record that ends first, where one ends before fn_hz does.
struct HeldRows {
  std::size_t rows = 0;
  std::string error;
  std::string shortest;
};

HeldRows rows_held(const std::vector<PhaseEnvironment>& phases, const std::vector<double>& fn_hz,
                   const std::vector<double>& exponents);

// A shock's response spectra (SRS) at each natural frequency, G: the
// largest absolute acceleration either way and the larger of the two.
struct ShockSpectra {
  std::vector<double> positive_g;
  std::vector<double> negative_g;
  std::vector<double> maximax_g;
};

struct PhaseSpectra {
  std::string name;
  results::ResponseSpectra exposure;  // for duration x occurrences
  std::optional<ShockSpectra> shock;  // a shock phase's SRS
};

// A shock phase's values stand in its exposure as those of a tone of the
// same peak: its extreme response the maximax SRS, its response and
// relative displacement the largest ones over sqrt 2 (as a sweep's), its
// fatigue values one shock's times its count and occurrences. The mission's
// total adds its fatigue values and leaves its response and extreme response
// out: the shocks' SRS is a requirement of its own (`shocks`), beside the
// vibration phases' extreme response. A mission of shock phases alone
// envelopes their values as well, so that a shock test is judged against it
// on them (the maximax SRS as the extreme response) and on its damage.
struct MissionSpectra {
  results::ResponseSpectra total;  // fatigue summed, the vibration phases' response and extreme enveloped
  std::vector<PhaseSpectra> phases;
  std::optional<ShockSpectra> shocks;  // the shock phases' SRS enveloped; none without a shock phase
};

// A shock phase's SRS and its spectra over its whole exposure.
struct ShockPhaseSpectra {
  ShockSpectra srs;
  results::ResponseSpectra exposure;
};
ShockPhaseSpectra shock_phase_spectra(const Phase& phase, double q, const std::vector<double>& exponents,
                                      const std::vector<double>& fn_hz);

// Several measurements of one environment as one, row by row: each metric's
// values combined by the statistic, read as an equivalent PSD level in dB
// (20 log10 of a response, displacement or extreme, (20 / b) log10 of a
// fatigue value), the extreme response over the rows that have one. The
// measurements hold the same rows and exponents in the same order; with
// "max", their envelope. The first one's Q, duration and origin are kept.
results::ResponseSpectra combine_measurements(const std::vector<results::ResponseSpectra>& measured,
                                              const Statistic& statistic, double k);

// The phase's spectra over its whole exposure: its measurements' values
// combined row by row by its statistic (each metric read as an equivalent
// PSD level in dB), the fatigue values those of one occurrence times the
// occurrences, the extreme response that of the whole exposure. A record's
// fatigue values are scaled from its length to the phase's duration (damage
// grows with the time); its largest peaks stand as measured, never scaled.
// fn_hz must be rows every phase holds (rows_held).
results::ResponseSpectra phase_spectra(const PhaseEnvironment& environment, double q,
                                       const std::vector<double>& exponents,
                                       const std::vector<double>& fn_hz);

// At the first rows_held rows of fn_hz: where a record ends before fn_hz,
// the mission's spectra end with it.
MissionSpectra mission_spectra(const std::vector<PhaseEnvironment>& phases, double q,
                               const std::vector<double>& exponents, const std::vector<double>& fn_hz,
                               const std::string& origin);

// Where a sweep passes a natural frequency's half-power band in fewer than
// Q cycles (spectrum::sweep_builds_response), its quasi-stationary values
// overstate the response it builds: one line per such phase naming it, its
// line in `mission_file` and the natural frequencies; empty where every
// sweep builds its steady response.
std::vector<std::string> fast_sweep_notes(const std::vector<PhaseEnvironment>& phases, double q,
                                          const std::vector<double>& fn_hz, const std::string& mission_file);

// Why the mission's spectra cannot be judged: a phase whose values (response,
// extreme response, fatigue) are not finite or not above zero at a natural
// frequency, which a statistic far out or a damaged measurement gives; a
// field of 0 would be covered by any test. Names the phase, its line in
// `mission_file`, the metric and the natural frequency; empty when every
// value is usable.
std::string unusable_spectra(const MissionSpectra& mission, const std::vector<PhaseEnvironment>& phases,
                             const std::string& mission_file);

// The phase's part of the mission's fatigue value of exponent index `fatigue`
// at row `row`, from 0 to 1.
double damage_share(const MissionSpectra& mission, std::size_t phase, std::size_t fatigue, std::size_t row);

// The vibration phase whose value the envelope takes at the row: of the
// extreme response where the row has one, else of the response (a shock
// phase where the mission has only shocks).
std::size_t enveloping_phase(const MissionSpectra& mission, std::size_t row);

// The phase with the largest share of the damage of exponent index
// `fatigue` at the row.
std::size_t damaging_phase(const MissionSpectra& mission, std::size_t fatigue, std::size_t row);

}  // namespace kolmaren::mission
