// A mission as the environment to tailor for: its phases' damage summed for
// every exponent, their response and extreme response enveloped, at the
// mission's Q; and the phase that drives the test at each row.
#include <algorithm>
#include <cmath>
#include <memory>

#include "cli/formatted.h"
#include "cli/human.h"
#include "cli/messages.h"
#include "mission/environments.h"
#include "mission/mission_file.h"
#include "mission/mission_spectra.h"
#include "mission/tone_envelope.h"
#include "results/run_directory.h"
#include "spectrum/exact_response.h"
#include "tailor/environment.h"

namespace kolmaren::tailor {
namespace {

using cli::formatted;

// A tonal phase's tones, or its sweep's band.
std::vector<double> tonal_frequencies(const mission::Phase& phase) {
  // Collects each tone's frequency, both ends of every band tone and the sweep's limits. The
  // result is unsorted and may hold duplicates; callers take only minima, maxima or candidate
  // points from it.
  std::vector<double> hz;
  for (const spectrum::Tone& tone : phase.tones) hz.push_back(tone.freq_hz);
  for (const spectrum::BandTone& band : phase.band_tones) hz.insert(hz.end(), {band.from_hz, band.to_hz});
  if (phase.sweep) hz.insert(hz.end(), {phase.sweep->low_hz(), phase.sweep->high_hz()});
  return hz;
}

// The band the phases' breakpoints, tones and sweeps span, unless one is given.
std::pair<double, double> mission_band(const std::vector<mission::PhaseEnvironment>& phases, const Options& options) {
  // A band given on the command line is used as is, without being widened to cover the phases.
  if (options.band_lo_hz) return {*options.band_lo_hz, *options.band_hi_hz};
  double lo = INFINITY, hi = -INFINITY;
  for (const auto& phase : phases) {
    for (const auto& psd : phase.measurements) {
      lo = std::min(lo, psd.first_hz());
      hi = std::max(hi, psd.last_hz());
    }
    for (const double f : tonal_frequencies(phase.phase)) {
      lo = std::min(lo, f);
      hi = std::max(hi, f);
    }
  }
  return {lo, hi};
}

std::string phase_table(const mission::Mission& mission, const mission::MissionSpectra& m) {
  std::string text = formatted(" Mission %s, Q %g:\n", cli::printable(mission.file.string()).c_str(), mission.q);
  // Names as the terminal may show them: a phase name holds whatever its file gave.
  std::vector<std::string> names;
  for (const auto& phase : mission.phases) names.push_back(cli::printable(phase.name));
  // The column width comes from the printable forms of the names, which are what gets printed, so
  // the duration column lines up.
  std::size_t width = 0;
  for (const std::string& name : names) width = std::max(width, name.size());
  for (const auto& phase : mission.phases) {
    // The phase's position is recovered from its address, pairing each phase with the printable
    // name stored at the same index.
    const std::size_t p = static_cast<std::size_t>(&phase - mission.phases.data());
    text += formatted("   %-*s  %s x %ld", static_cast<int>(width), names[p].c_str(),
                      cli::human_duration(phase.duration_s).c_str(), phase.occurrences);
    // A count of measurements and their combining statistic is shown only for phases built from
    // more than one record.
    if (phase.paths.size() > 1) {
      text += formatted(", %zu measurements (%s)", phase.paths.size(), phase.statistic.text.c_str());
    }
    text += "\n";
  }
  text += formatted("   %s of exposure in all\n", cli::human_hours(m.total.duration_s).c_str());
  return text;
}

// The phase that gives the most of what drives row r.
std::size_t driving_phase(const mission::MissionSpectra& m, const judge::Driver& driver, std::size_t r) {
  // This is a prefix test: a metric starting with "fatigue" is attributed to the phase doing the
  // most damage at that driver's exponent; any other metric is attributed to the phase whose
  // spectrum envelopes that row.
  return driver.metric.rfind("fatigue", 0) == 0 ? mission::damaging_phase(m, driver.fatigue, r)
                                                : mission::enveloping_phase(m, r);
}

// Consecutive judged rows with the same driver, as "LO-HI Hz  what, phase".
std::string driver_lines(const judge::Demand& demand, const mission::MissionSpectra& m) {
  const std::vector<double>& fn = m.total.fn_hz;
  // Bounded by the shorter of the two, so neither vector is read past its end.
  const std::size_t rows = std::min(fn.size(), demand.judged.size());
  // Two rows fall in one line only when both the driving metric and the driving phase match.
  const auto same = [&](std::size_t a, std::size_t b) {
    return demand.driver[a] == demand.driver[b] && driving_phase(m, demand.driver[a], a) == driving_phase(m, demand.driver[b], b);
  };
  std::string text = " What drives the test:\n";
  std::size_t r = 0;
  while (r < rows) {
    if (!demand.judged[r]) {
      ++r;
      continue;
    }
    // Extends the run while the next row is judged and has the same driver as the run's first row.
    // An unjudged row ends the run.
    std::size_t end = r;
    while (end + 1 < rows && demand.judged[end + 1] && same(end + 1, r)) ++end;
    const std::string range = formatted("%.2f-%.2f Hz", fn[r], fn[end]);
    text += formatted("   %-22s %s of %s\n", range.c_str(), demand.driver[r].metric.c_str(),
                      cli::printable(m.phases[driving_phase(m, demand.driver[r], r)].name).c_str());
    r = end + 1;
  }
  return text;
}

}  // namespace

// Notes and warnings are appended to notes as printable lines. Any failure returns its message in
// place of an environment.
Expected<TailorEnvironment> mission_environment(const Options& options, std::string& notes) {
  const mission::MissionRead read = mission::read_mission_file(options.mission_file);
  if (!read.mission) return unexpected(read.error);
  for (const std::string& warning : read.warnings) notes += "kolmaren-tailor: warning: " + cli::printable(warning) + "\n";
  const mission::Mission& mission = *read.mission;
  const mission::LoadedEnvironments environments = mission::load_environments(mission);
  for (const std::string& note : environments.notes) notes += "kolmaren-tailor: " + cli::printable(note) + "\n";
  if (!environments.error.empty()) return unexpected(environments.error);

  // Sorted and deduplicated so each exponent is judged once, in ascending order: {6.4, 4, 4}
  // becomes {4, 6.4}.
  std::vector<double> exponents = options.exponents ? *options.exponents : mission.exponents;
  std::sort(exponents.begin(), exponents.end());
  exponents.erase(std::unique(exponents.begin(), exponents.end()), exponents.end());
  const std::vector<double> fn = spectrum::natural_frequencies();
  // held.rows counts how many leading rows of fn every phase's spectra hold; fewer than fn.size()
  // means some record ends early.
  const mission::HeldRows held = mission::rows_held(environments.phases, fn, exponents);
  if (!held.error.empty()) return unexpected(held.error);
  auto m = std::make_shared<const mission::MissionSpectra>(
      mission::mission_spectra(environments.phases, mission.q, exponents, fn, mission.file.string()));
  if (const std::string unusable = mission::unusable_spectra(*m, environments.phases, mission.file.string());
      !unusable.empty()) {
    return unexpected(unusable);
  }
  for (const std::string& note : mission::fast_sweep_notes(environments.phases, mission.q, fn, mission.file.string())) {
    notes += "kolmaren-tailor: " + cli::printable(note) + "\n";
  }
  auto [band_lo, band_hi] = mission_band(environments.phases, options);
  // The negated comparison also rejects a NaN band start.
  if (!(band_lo >= 1.0)) return unexpected(formatted("the band starts at %g Hz, below 1 Hz", band_lo));
  // A record's spectra stop where its Welch PSD does: the mission's
  // spectra end with them, and so does the band.
  std::optional<double> asked_band_hi;
  if (held.rows < fn.size()) {
    // Fails when no row is held at all, or when the last held row lies below the band's start.
    if (held.rows == 0 || fn[held.rows - 1] < band_lo) {
      return unexpected("the mission's spectra hold no natural frequency in the band (the record " + held.shortest +
                        " stops below it)");
    }
    // Up to the whole hertz above the last row, so that the profile's last
    // breakpoint reads as one; the rows beyond are not judged.
    const double band_end = std::ceil(fn[held.rows - 1]);
    // The band is trimmed only when it reaches past the held rows. With the last held row at
    // 1987.3 Hz, a band asked to 2000 Hz ends at 1988 Hz.
    if (band_hi > band_end) {
      notes += formatted("kolmaren-tailor: natural frequencies above %g Hz are not in the mission's spectra (the record "
                         "%s: its rows end where its PSD's usable band does): the band ends at %g Hz, not %g Hz\n",
                         fn[held.rows - 1], held.shortest.c_str(), band_end, band_hi);
      // The requested upper edge is kept so later output can show both the asked and the used
      // band.
      asked_band_hi = band_hi;
      band_hi = band_end;
    }
  }

  TailorEnvironment e;
  e.spectra = m->total;
  // The full frequency grid replaces the mission's rows, and pad_rows extends the spectra to
  // match, so every row index is valid for the whole grid.
  e.spectra.fn_hz = fn;
  pad_rows(e.spectra, fn.size());
  e.q = mission.q;
  e.exponents = exponents;
  e.band_lo_hz = band_lo;
  e.band_hi_hz = band_hi;
  e.asked_band_hi_hz = asked_band_hi;
  // Candidate breakpoint frequencies are gathered from every measurement's breakpoints and every
  // tonal frequency, unsorted and with duplicates kept.
  for (const auto& phase : environments.phases) {
    for (const auto& psd : phase.measurements) {
      for (const auto& point : psd.breakpoints()) e.preferred_hz.push_back(point.freq_hz);
    }
    for (const double f : tonal_frequencies(phase.phase)) e.preferred_hz.push_back(f);
  }
  e.tones = mission::enveloped_tones(mission.phases);
  e.over_what = "the mission's envelope";
  // The lambda holds the shared pointer, so the mission spectra stay alive for as long as the
  // environment can describe drivers.
  e.drivers = [m](const judge::Demand& demand) { return "\n" + driver_lines(demand, *m); };
  e.test_load.q = mission.q;
  e.test_load.q_option = "the q of " + options.mission_file;

  // True as soon as any phase has any measured record, which switches the header's wording.
  bool with_records = false;
  for (const auto& phase : environments.phases) {
    for (const auto& measured : phase.measured) with_records = with_records || measured.has_value();
  }
  int rows = 0;
  // Both band edges count as inside, matching the checks in judge_margins.
  for (const double f : fn) rows += f >= band_lo && f <= band_hi ? 1 : 0;
  std::string& s = e.header;
  s += formatted("kolmaren-tailor: a %s test covering a mission of %zu phases: damage summed, extremes enveloped\n\n",
                 cli::human_duration(*options.duration_s).c_str(), mission.phases.size());
  s += phase_table(mission, *m);
  std::string judged_b;
  for (const double b : exponents) judged_b += (judged_b.empty() ? "" : ", ") + results::exponent_text(b);
  s += formatted(" Fatigue exponents %s; margin %g dB (PSD), life factor %g\n", judged_b.c_str(), options.margin_db,
                 options.life_factor);
  s += formatted(" Judged %s at the %d natural frequencies within the band %g to %g Hz\n\n",
                 with_records ? "exactly, and as measured in the records," : "exactly", rows, band_lo, band_hi);
  return e;
}

}  // namespace kolmaren::tailor
