#include "mission/mission_spectra.h"

#include <algorithm>
#include <optional>

namespace kolmaren::mission {
namespace {

// A response, a peak or a relative displacement reads as a PSD level in dB
// as 20 log10 of it; a fatigue value of exponent b, proportional to R^b, as
// (20 / b) log10 of it.
constexpr double AMPLITUDE_DB = 20.0;
double fatigue_db_scale(double exponent) { return AMPLITUDE_DB / exponent; }

// Row i of each measurement's metric, as the values one statistic combines.
template <class Get>
std::vector<double> row_values(const std::vector<results::ResponseSpectra>& measured, Get get) {
  std::vector<double> values;
  values.reserve(measured.size());
  for (const auto& spectra : measured) values.push_back(get(spectra));
  return values;
}

}  // namespace

results::ResponseSpectra phase_spectra(const PhaseEnvironment& environment, double q,
                                       const std::vector<double>& exponents,
                                       const std::vector<double>& fn_hz) {
  const Phase& phase = environment.phase;
  std::vector<results::ResponseSpectra> measured;
  for (std::size_t m = 0; m < environment.measurements.size(); ++m) {
    measured.push_back(results::exact_spectra(environment.measurements[m], q, phase.duration_s, exponents,
                                              fn_hz, environment.origins[m]));
  }
  const double exposure = phase.exposure_s();
  const double occurrences = static_cast<double>(phase.occurrences);
  const Statistic& statistic = phase.statistic;
  const double k = phase.tolerance_k;

  results::ResponseSpectra spectra = measured.front();
  spectra.duration_s = exposure;
  spectra.origin = phase.name;
  if (measured.size() > 1) spectra.psd.clear();
  for (std::size_t i = 0; i < fn_hz.size(); ++i) {
    spectra.response_grms[i] = combine_levels(
        row_values(measured, [i](const auto& s) { return s.response_grms[i]; }), AMPLITUDE_DB, statistic, k);
    spectra.relative_displacement_in[i] =
        combine_levels(row_values(measured, [i](const auto& s) { return s.relative_displacement_in[i]; }),
                       AMPLITUDE_DB, statistic, k);
    // Each measurement's largest peak over the whole exposure; fn T below
    // sqrt(e) holds for every measurement alike.
    std::vector<double> peaks;
    for (const auto& s : measured) {
      if (auto peak = spectrum::extreme_response(s.response_grms[i], fn_hz[i], exposure)) peaks.push_back(*peak);
    }
    spectra.extreme_response_grms[i] =
        peaks.empty() ? std::nullopt : std::optional(combine_levels(peaks, AMPLITUDE_DB, statistic, k));
    for (std::size_t j = 0; j < exponents.size(); ++j) {
      const double one_occurrence =
          combine_levels(row_values(measured, [i, j](const auto& s) { return s.fatigue[j].values[i]; }),
                         fatigue_db_scale(exponents[j]), statistic, k);
      spectra.fatigue[j].values[i] = one_occurrence * occurrences;
    }
  }
  return spectra;
}

MissionSpectra mission_spectra(const std::vector<PhaseEnvironment>& phases, double q,
                               const std::vector<double>& exponents, const std::vector<double>& fn_hz,
                               const std::string& origin) {
  MissionSpectra mission;
  for (const PhaseEnvironment& environment : phases) {
    mission.phases.push_back({environment.phase.name, phase_spectra(environment, q, exponents, fn_hz)});
  }
  results::ResponseSpectra& total = mission.total;
  total = mission.phases.front().exposure;
  total.origin = origin;
  total.psd.clear();
  for (std::size_t p = 1; p < mission.phases.size(); ++p) {
    const results::ResponseSpectra& phase = mission.phases[p].exposure;
    total.duration_s += phase.duration_s;
    for (std::size_t i = 0; i < fn_hz.size(); ++i) {
      total.response_grms[i] = std::max(total.response_grms[i], phase.response_grms[i]);
      total.relative_displacement_in[i] =
          std::max(total.relative_displacement_in[i], phase.relative_displacement_in[i]);
      const auto& peak = phase.extreme_response_grms[i];
      auto& envelope = total.extreme_response_grms[i];
      if (peak && (!envelope || *peak > *envelope)) envelope = peak;
      for (std::size_t j = 0; j < exponents.size(); ++j) {
        total.fatigue[j].values[i] += phase.fatigue[j].values[i];
      }
    }
  }
  return mission;
}

double damage_share(const MissionSpectra& mission, std::size_t phase, std::size_t fatigue, std::size_t row) {
  const double total = mission.total.fatigue[fatigue].values[row];
  return total > 0.0 ? mission.phases[phase].exposure.fatigue[fatigue].values[row] / total : 0.0;
}

std::size_t enveloping_phase(const MissionSpectra& mission, std::size_t row) {
  std::size_t best = 0;
  for (std::size_t p = 1; p < mission.phases.size(); ++p) {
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
