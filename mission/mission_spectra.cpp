/*
 * Builds the response spectra of each mission phase over a list of natural frequencies and joins
 * them into one mission total. mission_spectra first asks rows_held how many rows every read
 * record holds and cuts the frequencies to that count. It then takes shock phases through
 * shock_phase_spectra, whose SRS it also envelopes. Every other phase goes through phase_spectra,
 * which calls the tonal, the random (with combine_measurements for several measurements) or the
 * random-plus-tones path. Fatigue values scale with time, so each path multiplies one occurrence's
 * values by the occurrences. The remaining functions read the finished MissionSpectra for checks,
 * notes and per-phase shares.
 */
#include "mission/mission_spectra.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "cli/formatted.h"
#include "cli/messages.h"
#include "mission/non_gaussian.h"
#include "results/record_spectra.h"
#include "results/row_formats.h"
#include "spectrum/decibels.h"
#include "spectrum/sampled_shock.h"
#include "spectrum/shock_response.h"
#include "spectrum/band_tones.h"
#include "spectrum/tonal_response.h"

namespace kolmaren::mission {
namespace {

// A response, a peak or a relative displacement reads as a PSD level in dB
// as 20 log10 of it; a fatigue value of exponent b, proportional to R^b, as
// (20 / b) log10 of it.
using spectrum::AMPLITUDE_DB;
using spectrum::fatigue_db_scale;

// Row i of each measurement's metric, as the values one statistic combines.
template <class Get>
std::vector<double> row_values(const std::vector<results::ResponseSpectra>& measured, Get get) {
  std::vector<double> values;
  values.reserve(measured.size());
  // One value per measurement, in measurement order; `get` picks the row and the metric, so a
  // statistic sees the same row across every measurement.
  for (const auto& spectra : measured) values.push_back(get(spectra));
  return values;
}

}  // namespace

// Checks every read record against the given frequencies and exponents, and shortens `rows` to the
// shortest record. It returns at the first record lacking an exponent or disagreeing on a
// frequency, with `error` set and `rows` as far as it had got. For example, with 100 given
// frequencies and one record of 80 rows, rows becomes 80 and `shortest` names that record.
HeldRows rows_held(const std::vector<PhaseEnvironment>& phases, const std::vector<double>& fn_hz,
                   const std::vector<double>& exponents) {
  HeldRows held;
  held.rows = fn_hz.size();
  for (const PhaseEnvironment& environment : phases) {
    for (std::size_t m = 0; m < environment.measured.size(); ++m) {
      // A null entry is a measurement computed here from a PSD or a run, not read from a record,
      // so it has nothing to check.
      if (!environment.measured[m]) continue;
      const results::ResponseSpectra& record = *environment.measured[m];
      const std::string& origin = environment.origins[m];
      for (const double b : exponents) {
        if (record.fatigue_for(b) == nullptr) {
          held.error = origin + "/" + results::RECORD_SPECTRA_FILE + ": the record's spectra hold no fatigue values for b=" +
                       cli::formatted("%g", b) +
                       " (kolmaren-record --exponents gives them)";
          return held;
        }
      }
      // Compared as vrs.txt prints them, as every run's rows are.
      const std::size_t common = std::min(record.fn_hz.size(), fn_hz.size());
      for (std::size_t i = 0; i < common; ++i) {
        if (cli::formatted(results::FREQUENCY_COLUMN, record.fn_hz[i]) != cli::formatted(results::FREQUENCY_COLUMN, fn_hz[i])) {
          held.error = cli::formatted("%s/%s: natural frequency %g Hz in row %zu where the others have %g Hz",
                                      origin.c_str(), results::RECORD_SPECTRA_FILE, record.fn_hz[i], i + 1, fn_hz[i]);
          return held;
        }
      }
      // Only a strictly shorter record takes over `shortest`, so among equal lengths the first one
      // found is named.
      if (common < held.rows) {
        held.rows = common;
        held.shortest = origin;
      }
    }
  }
  return held;
}

// Precondition: `measured` is not empty, and every entry has the same rows and the same fatigue
// exponents in the same order, since rows and exponents are indexed from the first entry's copy.
// Each row's metrics are combined by the statistic on their decibel scale.
results::ResponseSpectra combine_measurements(const std::vector<results::ResponseSpectra>& measured,
                                              const Statistic& statistic, double k) {
  results::ResponseSpectra spectra = measured.front();
  // One measurement keeps its PSD; with several, no single PSD stands for the combined levels, so
  // it is dropped.
  if (measured.size() > 1) spectra.psd.clear();
  for (std::size_t i = 0; i < spectra.fn_hz.size(); ++i) {
    spectra.response_grms[i] = combine_levels(
        row_values(measured, [i](const auto& s) { return s.response_grms[i]; }), AMPLITUDE_DB, statistic, k);
    spectra.relative_displacement_in[i] =
        combine_levels(row_values(measured, [i](const auto& s) { return s.relative_displacement_in[i]; }),
                       AMPLITUDE_DB, statistic, k);
    // Measurements without a peak in this row are left out; the row has no peak only when none of
    // them has one.
    std::vector<double> row_peaks;
    for (const auto& s : measured) {
      if (s.extreme_response_grms[i]) row_peaks.push_back(*s.extreme_response_grms[i]);
    }
    spectra.extreme_response_grms[i] =
        row_peaks.empty() ? std::nullopt : std::optional(combine_levels(row_peaks, AMPLITUDE_DB, statistic, k));
    for (std::size_t j = 0; j < spectra.fatigue.size(); ++j) {
      spectra.fatigue[j].values[i] =
          combine_levels(row_values(measured, [i, j](const auto& s) { return s.fatigue[j].values[i]; }),
                         fatigue_db_scale(spectra.fatigue[j].exponent), statistic, k);
    }
  }
  return spectra;
}

namespace {

// A dwell's or a sweep's spectra over the phase's whole exposure: the
// fatigue values of one occurrence times the occurrences, the largest
// response the steady one's (it does not grow with time).
results::ResponseSpectra tonal_spectra(const Phase& phase, double q, const std::vector<double>& exponents,
                                       const std::vector<double>& fn_hz) {
  // The damping ratio from Q: Q = 10 gives zeta = 0.05.
  const double zeta = 1.0 / (2.0 * q);
  const double occurrences = static_cast<double>(phase.occurrences);
  results::ResponseSpectra spectra;
  spectra.fn_hz = fn_hz;
  spectra.q = q;
  spectra.duration_s = phase.exposure_s();
  spectra.source = results::SpectraSource::exact;
  spectra.origin = phase.name;
  for (const double b : exponents) spectra.fatigue.push_back({b, {}});
  // The amplitude breakpoints are read only for a sweep; `*amplitude` is used only in the sweep
  // branch below.
  const std::optional<spectrum::LogLogAmplitude> amplitude =
      phase.sweep ? std::optional(spectrum::LogLogAmplitude(phase.amplitude)) : std::nullopt;
  for (const double fn : fn_hz) {
    const spectrum::RowOfTones dwell = [&](const std::vector<spectrum::Tone>& tones) {
      return spectrum::dwell_row(tones, phase.duration_s, fn, zeta, exponents);
    };
    // A sweep is computed from its own pass and amplitude curve; otherwise banded_row uses `dwell`
    // for the fixed tones and for the band tones beside them.
    const spectrum::TonalRow row = phase.sweep ? spectrum::sweep_row(*phase.sweep, *amplitude, fn, zeta, exponents)
                                               : spectrum::banded_row(dwell, phase.tones, phase.band_tones, fn, zeta);
    spectra.response_grms.push_back(row.response_grms);
    spectra.relative_displacement_in.push_back(row.displacement_in);
    spectra.extreme_response_grms.push_back(row.peak_g);
    // The row's fatigue is one occurrence's; with 2 occurrences every value doubles.
    for (std::size_t j = 0; j < exponents.size(); ++j) spectra.fatigue[j].values.push_back(row.fatigue[j] * occurrences);
  }
  return spectra;
}

// The tones put on the random part's spectra (one occurrence's response,
// the statistic's if measured several times): every row made again as
// sine-on-random, its fatigue for the whole exposure, its largest response
// the tones' plus the random part's largest peak over the exposure.
void add_tones(results::ResponseSpectra& spectra, const Phase& phase, double q, const std::vector<double>& exponents) {
  const double zeta = 1.0 / (2.0 * q);
  const double occurrences = static_cast<double>(phase.occurrences);
  for (std::size_t i = 0; i < spectra.fn_hz.size(); ++i) {
    // The lambda takes `i` by reference; banded_row calls it within this same iteration, while `i`
    // still names this row.
    const spectrum::RowOfTones on_random = [&](const std::vector<spectrum::Tone>& tones) {
      return spectrum::sine_on_random_row(tones, spectra.response_grms[i], spectra.relative_displacement_in[i],
                                          phase.duration_s, phase.exposure_s(), spectra.fn_hz[i], zeta, exponents);
    };
    // The random part's RMS and displacement feed each row; the row's fatigue replaces the random
    // part's fatigue values rather than adding to them.
    const spectrum::TonalRow row = spectrum::banded_row(on_random, phase.tones, phase.band_tones, spectra.fn_hz[i], zeta);
    spectra.response_grms[i] = row.response_grms;
    spectra.relative_displacement_in[i] = row.displacement_in;
    spectra.extreme_response_grms[i] = row.peak_g;
    for (std::size_t j = 0; j < exponents.size(); ++j) spectra.fatigue[j].values[i] = row.fatigue[j] * occurrences;
  }
}

// Each measurement becomes one occurrence's spectra, either computed from its PSD or run or taken
// from a read record. Its peaks cover the whole exposure; the statistic combines them, and the
// fatigue is scaled up by the occurrences.
results::ResponseSpectra random_spectra(const PhaseEnvironment& environment, double q,
                                        const std::vector<double>& exponents, const std::vector<double>& fn_hz) {
  const Phase& phase = environment.phase;
  const double exposure = phase.exposure_s();
  const double occurrences = static_cast<double>(phase.occurrences);
  const Statistic& statistic = phase.statistic;
  const double k = phase.tolerance_k;

  // Every measurement for one occurrence, and its largest peak over the
  // whole exposure (nullopt where fn T < sqrt(e)).
  std::vector<results::ResponseSpectra> measured;
  std::vector<std::vector<std::optional<double>>> peaks;
  for (std::size_t m = 0; m < environment.measurements.size(); ++m) {
    // `measured` may be shorter than `measurements`; an index past its end counts as a computed
    // measurement, as a null entry does.
    const bool is_record = m < environment.measured.size() && environment.measured[m];
    if (!is_record) {
      measured.push_back(results::exact_spectra(environment.measurements[m], q, phase.duration_s, exponents, fn_hz,
                                                environment.origins[m]));
      // With a kurtosis, apply_kurtosis sets the extreme responses for the exposure, so they are
      // kept; otherwise the peaks come from the RMS responses and the exposure.
      if (phase.kurtosis) apply_kurtosis(measured.back(), *phase.kurtosis, exposure);
      peaks.push_back(phase.kurtosis ? measured.back().extreme_response_grms
                                     : results::extreme_responses(fn_hz, measured.back().response_grms, exposure));
      continue;
    }
    const results::ResponseSpectra& record = *environment.measured[m];
    // A record's rows are cut to the frequencies in use; rows_held has made those no more than the
    // record holds. Its duration becomes one occurrence's.
    results::ResponseSpectra spectra = record;
    spectra.fn_hz = fn_hz;
    spectra.response_grms.resize(fn_hz.size());
    spectra.relative_displacement_in.resize(fn_hz.size());
    spectra.extreme_response_grms.resize(fn_hz.size());
    spectra.duration_s = phase.duration_s;
    spectra.fatigue.clear();
    // Fatigue values grow in proportion to time: a record of 300 s for a 600 s occurrence gives
    // scale 2.
    const double scale = phase.duration_s / record.duration_s;
    for (const double b : exponents) {
      // An exponent the record lacks is unknown (rows_held names it).
      const results::FatigueSpectrum* held = record.fatigue_for(b);
      // NaN stands where the record lacks the exponent; first_unusable later reports it as not
      // usable.
      results::FatigueSpectrum scaled{b, std::vector<double>(fn_hz.size(), std::numeric_limits<double>::quiet_NaN())};
      if (held != nullptr) std::copy_n(held->values.begin(), fn_hz.size(), scaled.values.begin());
      if (scale != 1.0) {
        for (double& value : scaled.values) value *= scale;
      }
      spectra.fatigue.push_back(std::move(scaled));
    }
    // A record's peaks are taken as the record holds them.
    peaks.push_back(spectra.extreme_response_grms);
    measured.push_back(std::move(spectra));
  }

  // The peaks go back in place of each measurement's own before combining, so the statistic
  // combines peaks over the whole exposure.
  for (std::size_t m = 0; m < measured.size(); ++m) measured[m].extreme_response_grms = std::move(peaks[m]);
  results::ResponseSpectra spectra = combine_measurements(measured, statistic, k);
  spectra.duration_s = exposure;
  spectra.origin = phase.name;
  // The combined fatigue is one occurrence's; it is multiplied up to the exposure here, after the
  // statistic.
  for (results::FatigueSpectrum& fatigue : spectra.fatigue) {
    for (double& value : fatigue.values) value *= occurrences;
  }
  return spectra;
}

}  // namespace

// Every natural frequency's values of one of the phase's shocks: the
// classical pulse's, or the measured events' enveloped with their fatigue
// values summed.
std::vector<spectrum::ShockRow> shock_phase_rows(const Phase& phase, const std::vector<double>& fn_hz, double zeta,
                                                 const std::vector<double>& exponents) {
  // A classical pulse gives each row directly. Measured events are joined row by row: amplitudes
  // by the largest of any event, fatigue values by their sum, since each event adds its own
  // damage. With no events the rows keep their fatigue at zero.
  std::vector<spectrum::ShockRow> all;
  if (phase.pulse) {
    for (const double fn : fn_hz) all.push_back(spectrum::shock_row(*phase.pulse, fn, zeta, exponents));
    return all;
  }
  all.resize(fn_hz.size());
  for (spectrum::ShockRow& row : all) row.fatigue.assign(exponents.size(), 0.0);
  for (const spectrum::SampledShock& shock : phase.measured) {
    const std::vector<spectrum::ShockRow> rows = spectrum::sampled_shock_rows(shock, fn_hz, zeta, exponents);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      spectrum::ShockRow& to = all[i];
      const spectrum::ShockRow& row = rows[i];
      to.positive_g = std::max(to.positive_g, row.positive_g);
      to.negative_g = std::max(to.negative_g, row.negative_g);
      to.primary_g = std::max(to.primary_g, row.primary_g);
      to.residual_g = std::max(to.residual_g, row.residual_g);
      to.displacement_in = std::max(to.displacement_in, row.displacement_in);
      for (std::size_t j = 0; j < exponents.size(); ++j) to.fatigue[j] += row.fatigue[j];
    }
  }
  return all;
}

ShockPhaseSpectra shock_phase_spectra(const Phase& phase, double q, const std::vector<double>& exponents,
                                      const std::vector<double>& fn_hz) {
  const double zeta = 1.0 / (2.0 * q);
  // Fatigue counts every shock of the exposure: 6 shocks per occurrence and 2 occurrences make 12.
  const double shocks = static_cast<double>(phase.count) * static_cast<double>(phase.occurrences);
  ShockPhaseSpectra out;
  results::ResponseSpectra& spectra = out.exposure;
  spectra.fn_hz = fn_hz;
  spectra.q = q;
  spectra.duration_s = phase.exposure_s();
  spectra.source = results::SpectraSource::exact;
  spectra.origin = phase.name;
  for (const double b : exponents) spectra.fatigue.push_back({b, {}});
  for (const spectrum::ShockRow& row : shock_phase_rows(phase, fn_hz, zeta, exponents)) {
    out.srs.positive_g.push_back(row.positive_g);
    out.srs.negative_g.push_back(row.negative_g);
    out.srs.maximax_g.push_back(row.maximax_g());
    // The maximax peak stands as the largest response; the RMS and displacement are taken as a
    // sine's, peak over sqrt 2, so 30 G reads as about 21.2 G RMS.
    spectra.response_grms.push_back(row.maximax_g() / std::sqrt(2.0));
    spectra.relative_displacement_in.push_back(row.displacement_in / std::sqrt(2.0));
    spectra.extreme_response_grms.push_back(row.maximax_g());
    for (std::size_t j = 0; j < exponents.size(); ++j) spectra.fatigue[j].values.push_back(row.fatigue[j] * shocks);
  }
  return out;
}

results::ResponseSpectra phase_spectra(const PhaseEnvironment& environment, double q,
                                       const std::vector<double>& exponents,
                                       const std::vector<double>& fn_hz) {
  const Phase& phase = environment.phase;
  // The order matters: shock first, then any phase without a random part as tonal; sine-on-random
  // goes the random way and then gets its tones added.
  if (phase.shock()) return shock_phase_spectra(phase, q, exponents, fn_hz).exposure;
  if (!phase.random()) return tonal_spectra(phase, q, exponents, fn_hz);
  results::ResponseSpectra spectra = random_spectra(environment, q, exponents, fn_hz);
  if (phase.kind == Phase::Kind::sine_on_random) add_tones(spectra, phase, q, exponents);
  return spectra;
}

namespace {

// NaN, infinities, zero and negative values are all unusable.
bool usable(double value) { return std::isfinite(value) && value > 0.0; }

// The first metric of the spectra that is not usable, as "METRIC VALUE at FN Hz".
std::string first_unusable(const results::ResponseSpectra& spectra) {
  for (std::size_t i = 0; i < spectra.fn_hz.size(); ++i) {
    const auto at = [&](const std::string& metric, double value) {
      return cli::formatted("its %s is %g at %g Hz", metric.c_str(), value, spectra.fn_hz[i]);
    };
    if (!usable(spectra.response_grms[i])) return at("response", spectra.response_grms[i]);
    // A missing peak is allowed; only a present one that is unusable is reported.
    if (const auto& peak = spectra.extreme_response_grms[i]; peak && !usable(*peak)) return at("extreme response", *peak);
    for (const results::FatigueSpectrum& fatigue : spectra.fatigue) {
      if (!usable(fatigue.values[i])) {
        return at("fatigue value for b=" + cli::formatted("%g", fatigue.exponent), fatigue.values[i]);
      }
    }
  }
  return {};
}

}  // namespace

std::string unusable_spectra(const MissionSpectra& mission, const std::vector<PhaseEnvironment>& phases,
                             const std::string& mission_file) {
  // Walks both lists only as far as the shorter one and reports the first phase with an unusable
  // value.
  for (std::size_t p = 0; p < mission.phases.size() && p < phases.size(); ++p) {
    if (const std::string what = first_unusable(mission.phases[p].exposure); !what.empty()) {
      return cli::at_line(mission_file, phases[p].phase.line) +
             cli::formatted("phase \"%s\": %s, which no verdict can be built on", mission.phases[p].name.c_str(),
                            what.c_str());
    }
  }
  return {};
}

std::vector<std::string> fast_sweep_notes(const std::vector<PhaseEnvironment>& phases, double q,
                                          const std::vector<double>& fn_hz, const std::string& mission_file) {
  std::vector<std::string> notes;
  for (const PhaseEnvironment& environment : phases) {
    const Phase& phase = environment.phase;
    if (!phase.sweep) continue;
    std::vector<double> fast;
    for (const double fn : fn_hz) {
      // Natural frequencies whose half-power band the sweep passes in fewer than Q cycles; the
      // note gives the first and last of them as its range.
      if (!spectrum::sweep_builds_response(*phase.sweep, fn, q)) fast.push_back(fn);
    }
    if (fast.empty()) continue;
    notes.push_back(cli::at_line(mission_file, phase.line) +
                    cli::formatted("phase \"%s\": the sweep passes the half-power band of %zu natural frequencies "
                                   "(%.2f to %.2f Hz) in fewer than Q cycles, too fast to build the steady response "
                                   "there: its values there are the steady ones, an upper bound",
                                   phase.name.c_str(), fast.size(), fast.front(), fast.back()));
  }
  return notes;
}

namespace {

// The envelope of the shock phases' SRS, row by row.
void envelope_shock(std::optional<ShockSpectra>& envelope, const ShockSpectra& srs) {
  // The first shock phase's SRS is copied whole; later ones raise it row by row, so all must have
  // the same rows.
  if (!envelope) {
    envelope = srs;
    return;
  }
  for (std::size_t i = 0; i < srs.maximax_g.size(); ++i) {
    envelope->positive_g[i] = std::max(envelope->positive_g[i], srs.positive_g[i]);
    envelope->negative_g[i] = std::max(envelope->negative_g[i], srs.negative_g[i]);
    envelope->maximax_g[i] = std::max(envelope->maximax_g[i], srs.maximax_g[i]);
  }
}

// A shock phase's part of the total: its fatigue values only.
void without_amplitudes(results::ResponseSpectra& spectra) {
  // Zeroed amplitudes and removed peaks never raise the later maxima, while the fatigue values
  // still add.
  std::fill(spectra.response_grms.begin(), spectra.response_grms.end(), 0.0);
  std::fill(spectra.relative_displacement_in.begin(), spectra.relative_displacement_in.end(), 0.0);
  std::fill(spectra.extreme_response_grms.begin(), spectra.extreme_response_grms.end(), std::nullopt);
}

}  // namespace

MissionSpectra mission_spectra(const std::vector<PhaseEnvironment>& phases, double q,
                               const std::vector<double>& exponents, const std::vector<double>& fn_hz_given,
                               const std::string& origin) {
  // Only the row count of rows_held is used here.
  const std::size_t rows = rows_held(phases, fn_hz_given, exponents).rows;
  const std::vector<double> fn_hz(fn_hz_given.begin(), fn_hz_given.begin() + static_cast<long>(rows));
  MissionSpectra mission;
  for (const PhaseEnvironment& environment : phases) {
    if (environment.phase.shock()) {
      ShockPhaseSpectra shock = shock_phase_spectra(environment.phase, q, exponents, fn_hz);
      envelope_shock(mission.shocks, shock.srs);
      mission.phases.push_back({environment.phase.name, std::move(shock.exposure), std::move(shock.srs)});
      continue;
    }
    mission.phases.push_back({environment.phase.name, phase_spectra(environment, q, exponents, fn_hz), std::nullopt});
  }
  // A mission of shocks alone is judged by their amplitudes as well.
  const bool shocks_apart = std::any_of(mission.phases.begin(), mission.phases.end(),
                                        [](const PhaseSpectra& phase) { return !phase.shock; });
  results::ResponseSpectra& total = mission.total;
  // The total starts as a copy of the first phase, so `phases` must hold at least one phase.
  total = mission.phases.front().exposure;
  total.origin = origin;
  total.psd.clear();
  if (mission.phases.front().shock && shocks_apart) without_amplitudes(total);
  // Durations and fatigue values add across phases; responses, displacements and peaks take the
  // largest. A peak also fills a row the total had none for.
  for (std::size_t p = 1; p < mission.phases.size(); ++p) {
    const results::ResponseSpectra& phase = mission.phases[p].exposure;
    const bool vibration = !mission.phases[p].shock || !shocks_apart;
    total.duration_s += phase.duration_s;
    for (std::size_t i = 0; i < fn_hz.size(); ++i) {
      if (vibration) {
        total.response_grms[i] = std::max(total.response_grms[i], phase.response_grms[i]);
        total.relative_displacement_in[i] =
            std::max(total.relative_displacement_in[i], phase.relative_displacement_in[i]);
        const auto& peak = phase.extreme_response_grms[i];
        auto& envelope = total.extreme_response_grms[i];
        if (peak && (!envelope || *peak > *envelope)) envelope = peak;
      }
      for (std::size_t j = 0; j < exponents.size(); ++j) {
        total.fatigue[j].values[i] += phase.fatigue[j].values[i];
      }
    }
  }
  return mission;
}

// A phase's fraction of the total fatigue in one row and exponent, e.g. 3 of 12 gives 0.25; zero
// when the total is zero or less.
double damage_share(const MissionSpectra& mission, std::size_t phase, std::size_t fatigue, std::size_t row) {
  const double total = mission.total.fatigue[fatigue].values[row];
  return total > 0.0 ? mission.phases[phase].exposure.fatigue[fatigue].values[row] / total : 0.0;
}

std::size_t enveloping_phase(const MissionSpectra& mission, std::size_t row) {
  // The first phase that is not a shock leads, or the last phase when all are shocks. Other
  // non-shock phases are compared by their peaks where both have one, else by RMS response; a tie
  // keeps the earlier phase.
  std::size_t best = 0;
  while (best + 1 < mission.phases.size() && mission.phases[best].shock) ++best;
  for (std::size_t p = best + 1; p < mission.phases.size(); ++p) {
    if (mission.phases[p].shock) continue;
    const auto& candidate = mission.phases[p].exposure;
    const auto& leader = mission.phases[best].exposure;
    const bool peaks = candidate.extreme_response_grms[row] && leader.extreme_response_grms[row];
    const double a = peaks ? *candidate.extreme_response_grms[row] : candidate.response_grms[row];
    const double b = peaks ? *leader.extreme_response_grms[row] : leader.response_grms[row];
    if (a > b) best = p;
  }
  return best;
}

std::size_t damaging_phase(const MissionSpectra& mission, std::size_t fatigue, std::size_t row) {
  // The phase with the most fatigue in this row, shock phases included; a tie keeps the earlier
  // phase.
  std::size_t best = 0;
  for (std::size_t p = 1; p < mission.phases.size(); ++p) {
    if (mission.phases[p].exposure.fatigue[fatigue].values[row] >
        mission.phases[best].exposure.fatigue[fatigue].values[row]) {
      best = p;
    }
  }
  return best;
}

}  // namespace kolmaren::mission
