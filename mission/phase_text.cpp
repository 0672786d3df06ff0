/*
 * Turns a mission's phase into the texts a report shows, and its measurements into one PSD.
 * source_text picks its text by the phase's kind. combined_psd gathers every measurement's
 * breakpoints and keeps those within the band all of them cover. At each kept frequency it
 * combines the measurements' levels through combine_levels, using the phase's statistic and k.
 */
#include "mission/phase_text.h"

#include <algorithm>
#include <vector>

#include "cli/formatted.h"
#include "mission/mission_spectra.h"
#include "results/record_spectra.h"
#include "spectrum/decibels.h"

namespace kolmaren::mission {

namespace {

// Where a phase's random environment comes from.
std::string random_text(const Phase& phase) {
  std::string paths;
  // The paths are joined by ", ": for example "a, b, c".
  for (const auto& path : phase.paths) paths += (paths.empty() ? "" : ", ") + path.string();
  switch (phase.source) {
    case Phase::Source::psd: return paths;
    // The word is "record " or "run ", decided by whether the first path is a record directory, so
    // a run source needs at least one path.
    case Phase::Source::run: return (results::is_record_directory(phase.paths.front()) ? "record " : "run ") + paths;
    case Phase::Source::runs:
      return cli::formatted("%zu runs (%s) ", phase.paths.size(), phase.statistic.text.c_str()) + paths;
    case Phase::Source::none: break;
  }
  return paths;
}

}  // namespace

std::string source_text(const Phase& phase) {
  // Sine-on-random is tested before shock() and tonal(), so that its random source is named beside
  // its tone.
  if (phase.kind == Phase::Kind::sine_on_random) return random_text(phase) + " + " + tonal_text(phase);
  if (phase.shock()) return shock_text(phase);
  if (phase.tonal()) return tonal_text(phase);
  if (phase.kurtosis) return random_text(phase) + cli::formatted(", kurtosis %g (amplitude-modulated model)", *phase.kurtosis);
  return random_text(phase);
}

std::string statistic_text(const Phase& phase) {
  const std::size_t count = phase.paths.size();
  // A runs source of a single path reads like a psd or run source; a statistic is named only from
  // two measurements on.
  if (phase.source != Phase::Source::runs || count < 2) return "one measurement";
  if (phase.statistic.kind == Statistic::Kind::envelope) {
    return cli::formatted("%s of %zu measurements", phase.statistic.text.c_str(), count);
  }
  // Only a tolerance limit has a k; an envelope is shown without one.
  return cli::formatted("%s of %zu measurements (k = %.3g)", phase.statistic.text.c_str(), count, phase.tolerance_k);
}

spectrum::LogLogPsd combined_psd(const PhaseEnvironment& environment) {
  const std::vector<spectrum::LogLogPsd>& measured = environment.measurements;
  if (measured.size() == 1) return measured.front();
  // low rises to the latest first frequency. high uses 0 for "not yet set" and then falls to the
  // earliest last frequency. For measurements covering 20–2000 Hz and 10–1000 Hz, the band is
  // 20–1000 Hz.
  double low = 0.0;
  double high = 0.0;
  std::vector<double> freq_hz;
  for (const spectrum::LogLogPsd& psd : measured) {
    low = std::max(low, psd.first_hz());
    high = high == 0.0 ? psd.last_hz() : std::min(high, psd.last_hz());
    for (const spectrum::PsdBreakpoint& point : psd.breakpoints()) freq_hz.push_back(point.freq_hz);
  }
  std::sort(freq_hz.begin(), freq_hz.end());
  // Sorted and deduplicated, so a frequency shared by several measurements gives one breakpoint.
  freq_hz.erase(std::unique(freq_hz.begin(), freq_hz.end()), freq_hz.end());
  std::vector<spectrum::PsdBreakpoint> combined;
  for (const double f : freq_hz) {
    // Only frequencies that every measurement covers are combined.
    if (f < low || f > high) continue;
    std::vector<double> levels;
    for (const spectrum::LogLogPsd& psd : measured) levels.push_back(psd.level_at(f));
    combined.push_back({f, combine_levels(levels, spectrum::POWER_DB, environment.phase.statistic,
                                          environment.phase.tolerance_k)});
  }
  return spectrum::LogLogPsd(std::move(combined));
}

}  // namespace kolmaren::mission
