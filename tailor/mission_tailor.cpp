#include "tailor/mission_tailor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "cli/formatted.h"
#include "cli/messages.h"
#include "mission/environments.h"
#include "mission/mission_file.h"
#include "mission/mission_spectra.h"
#include "results/response_spectra.h"
#include "results/run_directory.h"
#include "spectrum/exact_response.h"
#include "tailor/requirement.h"
#include "tailor/test_profile.h"
#include "tailor/test_run.h"

namespace kolmaren::tailor {
namespace {

using cli::formatted;

constexpr double AMPLITUDE_DB = 20.0;

TailorOutcome cannot(std::string reason, std::string notes = {}) {
  TailorOutcome outcome;
  outcome.error = std::move(reason);
  outcome.notes = std::move(notes);
  return outcome;
}

// What a row's requirement comes from: the damage of one exponent, the
// response or the extreme response; and the phase that gives the most of it.
struct Driver {
  std::string requirement;  // "fatigue b=4", "response", "extreme response"
  std::size_t phase = 0;
  bool operator==(const Driver&) const = default;
};

struct MissionRequirement {
  std::vector<bool> judged;
  std::vector<double> required_response;  // R for the response and the extreme response
  std::vector<double> required_r2;        // every metric
  std::vector<std::vector<double>> required_fatigue;  // per exponent of the mission
  std::vector<Driver> driver;
};

// The response each metric asks of the test at row r: the damage of each
// exponent over the test's duration, raised by the margin and the life
// factor; the enveloped response and extreme response raised by the margin.
MissionRequirement mission_requirement(const mission::MissionSpectra& m, const std::vector<double>& fn,
                                       const RequirementSettings& settings) {
  const results::ResponseSpectra& total = m.total;
  const double seconds = settings.test_duration_s;
  const double raise = std::pow(10.0, settings.margin_db / AMPLITUDE_DB);
  MissionRequirement req;
  req.judged.assign(fn.size(), false);
  req.required_response.assign(fn.size(), 0.0);
  req.required_r2.assign(fn.size(), 0.0);
  req.required_fatigue.assign(total.fatigue.size(), std::vector<double>(fn.size(), 0.0));
  req.driver.assign(fn.size(), Driver{});
  for (std::size_t r = 0; r < fn.size(); ++r) {
    if (fn[r] < settings.band_lo_hz || fn[r] > settings.band_hi_hz) continue;
    req.judged[r] = true;
    double response = total.response_grms[r] * raise;
    Driver driver{"response", mission::enveloping_phase(m, r)};
    const auto unit_peak = spectrum::extreme_response(1.0, fn[r], seconds);
    if (unit_peak && total.extreme_response_grms[r]) {
      const double for_peak = *total.extreme_response_grms[r] * raise / *unit_peak;
      if (for_peak > response) {
        response = for_peak;
        driver = {"extreme response", mission::enveloping_phase(m, r)};
      }
    }
    req.required_response[r] = response;
    for (std::size_t j = 0; j < total.fatigue.size(); ++j) {
      const double b = total.fatigue[j].exponent;
      const double x = demanded_fatigue(total.fatigue[j].values[r], b, settings.margin_db, settings.life_factor);
      req.required_fatigue[j][r] = x;
      const double for_damage = std::pow(x / spectrum::fatigue_value(fn[r], seconds, b, 1.0), 1.0 / b);
      if (for_damage > response) {
        response = for_damage;
        driver = {"fatigue b=" + results::exponent_text(b), mission::damaging_phase(m, j, r)};
      }
    }
    req.required_r2[r] = response * response;
    req.driver[r] = driver;
  }
  return req;
}

// The band the phases' breakpoints span, unless one is given.
std::pair<double, double> mission_band(const std::vector<mission::PhaseEnvironment>& phases, const Options& options) {
  if (options.band_lo_hz) return {*options.band_lo_hz, *options.band_hi_hz};
  double lo = INFINITY, hi = -INFINITY;
  for (const auto& phase : phases) {
    for (const auto& psd : phase.measurements) {
      lo = std::min(lo, psd.first_hz());
      hi = std::max(hi, psd.last_hz());
    }
  }
  return {lo, hi};
}

// kolmaren writes fatigue files for 4 and 6.4 only: the test's run holds
// those of the mission's exponents, and at least the one of 4, from which
// every reader infers the test's duration. Other exponents reach the test
// through the response they ask for.
std::vector<AnalysisParameters> test_runs(const std::vector<double>& exponents, double q, double seconds) {
  std::vector<AnalysisParameters> runs;
  for (const double b : exponents) {
    if (b == FATIGUE_EXPONENT_LOW) runs.push_back(run_parameters(FATIGUE_CHOICE_EXPONENT_4, q, seconds));
    if (b == FATIGUE_EXPONENT_HIGH) runs.push_back(run_parameters(FATIGUE_CHOICE_EXPONENT_4 + 1, q, seconds));
  }
  if (runs.empty()) runs.push_back(run_parameters(FATIGUE_CHOICE_EXPONENT_4, q, seconds));
  return runs;
}

// The fatigue values each kolmaren run must print: the mission's demand of
// that exponent, none where the mission does not judge it.
std::vector<std::vector<double>> run_fatigue_required(const std::vector<AnalysisParameters>& runs,
                                                      const std::vector<double>& exponents,
                                                      const MissionRequirement& req, std::size_t rows) {
  std::vector<std::vector<double>> required;
  for (const AnalysisParameters& run : runs) {
    const auto at = std::find(exponents.begin(), exponents.end(), run.fatigue_exponent);
    required.push_back(at == exponents.end() ? std::vector<double>(rows, 0.0)
                                             : req.required_fatigue[static_cast<std::size_t>(at - exponents.begin())]);
  }
  return required;
}

struct Least {
  double db = INFINITY;
  double fn = 0.0;
  void take(double value, double at) {
    if (value < db) db = value, fn = at;
  }
};

struct MissionMargins {
  std::vector<Least> fatigue;  // per exponent, over its requirement
  Least response;
  Least extreme;
  double largest_excess_db = -INFINITY;  // test's extreme over the mission's
  double excess_fn = 0.0;
  bool met = true;
};

// The test's exact spectra against the mission's, row by row in the band,
// each margin less what is required of it.
MissionMargins judge(const results::ResponseSpectra& test, const mission::MissionSpectra& m,
                     const MissionRequirement& req, const Options& options) {
  const results::ResponseSpectra& total = m.total;
  MissionMargins margins;
  margins.fatigue.assign(total.fatigue.size(), Least{});
  for (std::size_t r = 0; r < total.fn_hz.size(); ++r) {
    if (!req.judged[r]) continue;
    const double fn = total.fn_hz[r];
    margins.response.take(AMPLITUDE_DB * std::log10(test.response_grms[r] / total.response_grms[r]), fn);
    if (test.extreme_response_grms[r] && total.extreme_response_grms[r]) {
      const double db = AMPLITUDE_DB * std::log10(*test.extreme_response_grms[r] / *total.extreme_response_grms[r]);
      margins.extreme.take(db, fn);
      if (db > margins.largest_excess_db) margins.largest_excess_db = db, margins.excess_fn = fn;
    }
    for (std::size_t j = 0; j < total.fatigue.size(); ++j) {
      const double b = total.fatigue[j].exponent;
      const double db = AMPLITUDE_DB / b * std::log10(test.fatigue[j].values[r] / total.fatigue[j].values[r]);
      margins.fatigue[j].take(db, fn);
    }
  }
  const double slack = 1e-9;
  margins.met = margins.response.db >= options.margin_db - slack &&
                (!std::isfinite(margins.extreme.db) || margins.extreme.db >= options.margin_db - slack);
  for (std::size_t j = 0; j < total.fatigue.size(); ++j) {
    const double b = total.fatigue[j].exponent;
    const double required = options.margin_db + AMPLITUDE_DB / b * std::log10(options.life_factor);
    margins.met = margins.met && margins.fatigue[j].db >= required - slack;
  }
  return margins;
}

std::string phase_table(const mission::Mission& mission, const mission::MissionSpectra& m) {
  std::string text = formatted(" Mission %s, Q %g:\n", cli::printable(mission.file.string()).c_str(), mission.q);
  // Names as the terminal may show them: a phase name holds whatever its file gave.
  std::vector<std::string> names;
  for (const auto& phase : mission.phases) names.push_back(cli::printable(phase.name));
  std::size_t width = 0;
  for (const std::string& name : names) width = std::max(width, name.size());
  for (const auto& phase : mission.phases) {
    const std::size_t p = static_cast<std::size_t>(&phase - mission.phases.data());
    text += formatted("   %-*s  %g s x %ld", static_cast<int>(width), names[p].c_str(), phase.duration_s,
                      phase.occurrences);
    if (phase.paths.size() > 1) {
      text += formatted(", %zu measurements (%s)", phase.paths.size(), phase.statistic.text.c_str());
    }
    text += "\n";
  }
  text += formatted("   %g s of exposure in all\n", m.total.duration_s);
  return text;
}

// Consecutive judged rows with the same driver, as "LO-HI Hz  what, phase".
std::string driver_lines(const MissionRequirement& req, const mission::MissionSpectra& m,
                         const std::vector<double>& fn) {
  std::string text = " What drives the test:\n";
  std::size_t r = 0;
  while (r < fn.size()) {
    if (!req.judged[r]) {
      ++r;
      continue;
    }
    std::size_t end = r;
    while (end + 1 < fn.size() && req.judged[end + 1] && req.driver[end + 1] == req.driver[r]) ++end;
    const std::string range = formatted("%.2f-%.2f Hz", fn[r], fn[end]);
    text += formatted("   %-22s %s of %s\n", range.c_str(), req.driver[r].requirement.c_str(),
                      cli::printable(m.phases[req.driver[r].phase].name).c_str());
    r = end + 1;
  }
  return text;
}

}  // namespace

TailorOutcome run_mission_tailor(const Options& options) {
  const auto started = std::chrono::steady_clock::now();
  std::string notes;
  const mission::MissionRead read = mission::read_mission_file(options.mission_file);
  if (!read.mission) return cannot(read.error);
  for (const std::string& warning : read.warnings) notes += "kolmaren-tailor: warning: " + cli::printable(warning) + "\n";
  const mission::Mission& mission = *read.mission;
  const mission::LoadedEnvironments environments = mission::load_environments(mission);
  for (const std::string& note : environments.notes) notes += "kolmaren-tailor: " + cli::printable(note) + "\n";
  if (!environments.error.empty()) return cannot(environments.error, notes);

  std::vector<double> exponents = options.exponents ? *options.exponents : mission.exponents;
  std::sort(exponents.begin(), exponents.end());
  exponents.erase(std::unique(exponents.begin(), exponents.end()), exponents.end());
  const std::vector<double> fn = spectrum::natural_frequencies();
  const mission::HeldRows held = mission::rows_held(environments.phases, fn, exponents);
  if (!held.error.empty()) return cannot(held.error, notes);
  const mission::MissionSpectra m =
      mission::mission_spectra(environments.phases, mission.q, exponents, fn, mission.file.string());
  if (const std::string unusable = mission::unusable_spectra(m, environments.phases, mission.file.string());
      !unusable.empty()) {
    return cannot(unusable, notes);
  }
  auto [band_lo, band_hi] = mission_band(environments.phases, options);
  if (!(band_lo >= 1.0)) return cannot(formatted("the band starts at %g Hz, below 1 Hz", band_lo), notes);
  // A record's spectra stop at a tenth of its sample rate: the mission's
  // spectra end with them, and so does the band.
  if (held.rows < fn.size()) {
    if (held.rows == 0 || fn[held.rows - 1] < band_lo) {
      return cannot("the mission's spectra hold no natural frequency in the band (the record " + held.shortest +
                        " stops below it)",
                    notes);
    }
    // Up to the whole hertz above the last row, so that the profile's last
    // breakpoint reads as one; the rows beyond are not judged.
    const double band_end = std::ceil(fn[held.rows - 1]);
    if (band_hi > band_end) {
      notes += formatted("kolmaren-tailor: natural frequencies above %g Hz are not in the mission's spectra (the record "
                         "%s reaches a tenth of its sample rate): the band ends at %g Hz, not %g Hz\n",
                         fn[held.rows - 1], held.shortest.c_str(), band_end, band_hi);
      band_hi = band_end;
    }
  }

  const double seconds = *options.duration_s;
  RequirementSettings settings;
  settings.test_duration_s = seconds;
  settings.margin_db = options.margin_db;
  settings.life_factor = options.life_factor;
  settings.band_lo_hz = band_lo;
  settings.band_hi_hz = band_hi;
  const MissionRequirement req = mission_requirement(m, fn, settings);
  if (std::none_of(req.judged.begin(), req.judged.end(), [](bool judged) { return judged; })) {
    return cannot("no natural frequency lies in the band", notes);
  }

  const std::vector<AnalysisParameters> runs = test_runs(exponents, mission.q, seconds);
  TailorProblem problem;
  problem.fn = fn;
  problem.required_r2 = req.required_r2;
  problem.judged = req.judged;
  problem.band_lo_hz = band_lo;
  problem.band_hi_hz = band_hi;
  problem.damping_ratio = runs.front().damping_ratio;
  problem.q = runs.front().q;
  problem.max_breakpoints = options.max_breakpoints;
  problem.runs = runs;
  problem.required_fatigue = run_fatigue_required(runs, exponents, req, fn.size());
  problem.required_response = req.required_response;
  for (const auto& phase : environments.phases) {
    for (const auto& psd : phase.measurements) {
      for (const auto& point : psd.breakpoints()) problem.preferred_hz.push_back(point.freq_hz);
    }
  }
  const TestProfile written = exact_or_printed_profile(problem, false);
  if (!written.met) return cannot("no test profile: " + written.reason, notes);
  const auto entered = std::make_unique<BreakpointTable>(breakpoint_table(written.breakpoints));
  const std::unique_ptr<Analysis> analysis = analyse(written.breakpoints, runs.front());
  TestRunFiles files;
  files.directory = options.output;
  for (std::size_t i = 0; i < written.breakpoints.size(); ++i) {
    files.breakpoint_file += written.freq_text[i] + " " + written.level_text[i] + "\n";
  }
  files.entered = entered.get();
  files.analysis = analysis.get();
  files.runs = runs;
  if (const std::string failure = write_test_run(files); !failure.empty()) return cannot(failure, notes);

  std::vector<spectrum::PsdBreakpoint> psd;
  for (const Breakpoint& point : written.breakpoints) psd.push_back({point.freq_hz, point.level});
  const results::ResponseSpectra test =
      results::exact_spectra(spectrum::LogLogPsd(psd), mission.q, seconds, exponents, fn, options.output);
  const MissionMargins margins = judge(test, m, req, options);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;

  TailorOutcome outcome;
  outcome.notes = notes;
  std::string& s = outcome.summary;
  s += formatted("kolmaren-tailor: a %g s test covering a mission of %zu phases: damage summed, extremes enveloped\n\n",
                 seconds, mission.phases.size());
  s += phase_table(mission, m);
  std::string judged_b;
  for (const double b : exponents) judged_b += (judged_b.empty() ? "" : ", ") + results::exponent_text(b);
  s += formatted(" Fatigue exponents %s; margin %g dB (PSD), life factor %g\n", judged_b.c_str(), options.margin_db,
                 options.life_factor);
  int rows = 0;
  for (const bool judged : req.judged) rows += judged ? 1 : 0;
  bool with_records = false;
  for (const auto& phase : environments.phases) {
    for (const auto& measured : phase.measured) with_records = with_records || measured.has_value();
  }
  s += formatted(" Judged %s at the %d natural frequencies within the band %g to %g Hz\n\n",
                 with_records ? "exactly, and as measured in the records," : "exactly", rows, band_lo, band_hi);
  s += formatted(" Test profile, %zu breakpoints (%s/%s):\n", written.breakpoints.size(),
                 cli::printable(options.output).c_str(),
                 BREAKPOINT_FILE);
  s += breakpoint_lines(written, *analysis);
  s += formatted(" Overall acceleration %.3f GRMS\n\n", analysis->overall.acceleration);
  for (std::size_t j = 0; j < exponents.size(); ++j) {
    s += formatted(" Smallest fatigue margin, exponent %g: %+.2f dB at %.2f Hz (required %+.2f dB)\n", exponents[j],
                   margins.fatigue[j].db, margins.fatigue[j].fn,
                   options.margin_db + AMPLITUDE_DB / exponents[j] * std::log10(options.life_factor));
  }
  s += formatted(" Smallest response margin %+.2f dB at %.2f Hz", margins.response.db, margins.response.fn);
  if (std::isfinite(margins.extreme.db)) {
    s += formatted(", extreme response %+.2f dB at %.2f Hz", margins.extreme.db, margins.extreme.fn);
  }
  s += formatted(" (required %+.2f dB)\n", options.margin_db);
  if (std::isfinite(margins.largest_excess_db)) {
    s += formatted(" Largest extreme-response excess over the mission's envelope %+.2f dB at %.2f Hz",
                   margins.largest_excess_db, margins.excess_fn);
    s += margins.largest_excess_db > options.overtest_db ? formatted(": over-test risk, above %g dB\n", options.overtest_db)
                                                         : formatted(" (over-test limit %g dB)\n", options.overtest_db);
  }
  s += "\n" + driver_lines(req, m, fn) + "\n";
  s += formatted(" Tailored in %.2f s with %d analyses; the test's kolmaren run is in %s/\n", took.count(),
                 written.analyses, cli::printable(options.output).c_str());
  if (!margins.met) {
    outcome.error = "the written test falls short of the mission";
    return outcome;
  }
  outcome.status = EXIT_MET;
  return outcome;
}

}  // namespace kolmaren::tailor
