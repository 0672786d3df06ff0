#include "compare/mission_field.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cli/formatted.h"
#include "cli/messages.h"
#include "compare/margins.h"
#include "compare/phase_shares.h"
#include "mission/environments.h"
#include "results/record_spectra.h"
#include "results/run_directory.h"
#include "spectrum/analysis.h"

namespace kolmaren::compare {
namespace {

std::string exponents_text(const std::vector<double>& exponents) {
  std::string text;
  for (const double b : exponents) text += (text.empty() ? "b=" : ", b=") + results::exponent_text(b);
  return text;
}

std::string random_text(const mission::Phase& phase) {
  std::string text;
  for (const auto& path : phase.paths) text += (text.empty() ? "" : ", ") + path.string();
  switch (phase.source) {
    case mission::Phase::Source::psd: return text;
    case mission::Phase::Source::run: return (results::is_record_directory(phase.paths.front()) ? "record " : "run ") + text;
    case mission::Phase::Source::runs:
      return cli::formatted("%zu runs (%s) ", phase.paths.size(), phase.statistic.text.c_str()) + text;
    case mission::Phase::Source::none: break;
  }
  return text;
}

std::string source_text(const mission::Phase& phase) {
  if (phase.kind == mission::Phase::Kind::sine_on_random) return random_text(phase) + " + " + mission::tonal_text(phase);
  if (phase.tonal()) return mission::tonal_text(phase);
  return random_text(phase);
}

// The overall GRMS of a PSD, as kolmaren computes it from its breakpoints;
// a phase's breakpoint file or a record's measured PSD may hold more of them
// than kolmaren's table.
double overall_grms(const spectrum::LogLogPsd& psd) {
  std::vector<double> freq, level;
  for (const spectrum::PsdBreakpoint& point : psd.breakpoints()) {
    freq.push_back(point.freq_hz);
    level.push_back(point.level);
  }
  return overall_rms(freq, level);
}

// The row of the table at a natural frequency that a smallest margin names.
std::optional<std::size_t> row_at(const Comparison& c, double fn_hz) {
  for (std::size_t i = 0; i < c.rows.size(); ++i) {
    if (c.rows[i].fn_hz == fn_hz) return i;
  }
  return std::nullopt;
}

}  // namespace

LoadedMissionField mission_field(const mission::Mission& mission, RunFiles& test,
                                 const std::optional<std::vector<double>>& exponents, bool test_spectra_set) {
  LoadedMissionField loaded;
  mission::LoadedEnvironments environments = mission::load_environments(mission);
  loaded.notes = environments.notes;
  if (!environments.error.empty()) {
    loaded.error = environments.error;
    return loaded;
  }
  std::vector<double> judged = exponents ? *exponents : mission.exponents;
  std::sort(judged.begin(), judged.end());
  judged.erase(std::unique(judged.begin(), judged.end()), judged.end());
  if (!test_spectra_set) {
    results::ExactRunSpectra exact = results::exact_run_spectra(test.files, judged);
    if (!exact.spectra) {
      loaded.error = exact.error;
      return loaded;
    }
    test.spectra = std::move(*exact.spectra);
  }

  const mission::HeldRows held = mission::rows_held(environments.phases, test.files.fn_hz, judged);
  if (!held.error.empty()) {
    loaded.error = held.error;
    return loaded;
  }
  MissionField field;
  field.reach_hz = spectrum::natural_frequencies();
  field.reach_hz.resize(mission::rows_held(environments.phases, field.reach_hz, judged).rows);
  field.spectra = mission::mission_spectra(environments.phases, mission.q, judged, test.files.fn_hz,
                                           mission.file.string());
  for (std::string& note : mission::fast_sweep_notes(environments.phases, mission.q, field.spectra.total.fn_hz,
                                                      mission.file.string())) {
    loaded.notes.push_back(std::move(note));
  }
  if (std::string unusable = mission::unusable_spectra(field.spectra, environments.phases, mission.file.string());
      !unusable.empty()) {
    loaded.error = std::move(unusable);
    return loaded;
  }
  field.field.files.directory = mission.file.string();
  // The rows are the test's: the mission is computed at its natural
  // frequencies, as far as its records reach (the caller names the rest).
  field.field.files = test.files;
  field.field.files.measured.reset();
  keep_first_rows(field.field, held.rows);
  if (!held.shortest.empty() && held.rows > 0) {
    loaded.notes.push_back(cli::formatted("the mission's spectra end at %g Hz, where those of the record %s do",
                                          test.files.fn_hz[held.rows - 1], held.shortest.c_str()));
  }
  field.field.files.psd.clear();
  // No one PSD and no one overall value: the picture draws no field PSD and
  // names each phase's overall GRMS.
  field.field.files.report.damping = test.files.report.damping;
  for (const mission::PhaseEnvironment& phase : environments.phases) {
    double grms = 0.0;
    for (const spectrum::LogLogPsd& psd : phase.measurements) grms = std::max(grms, overall_grms(psd));
    // Tones on it add their mean square; a dwell or sweep has only them.
    grms = std::hypot(grms, mission::tones_input_grms(phase.phase));
    field.phase_grms.push_back(grms);
    field.field.files.report.overall.text += (field.field.files.report.overall.text.empty() ? "" : ", ") + cli::formatted("%.3f", grms);
  }
  for (const mission::PhaseEnvironment& phase : environments.phases) {
    for (const auto& measured : phase.measured) field.with_records = field.with_records || measured.has_value();
  }
  field.field.files.q = test.files.q;
  field.field.files.duration_s = field.spectra.total.duration_s;
  field.field.files.duration_source = "the phases' exposures added";
  field.field.spectra = field.spectra.total;
  // Partly measured: the page says so, and takes a record's peaks as such.
  field.field.spectra.source = field.with_records ? results::SpectraSource::measured : results::SpectraSource::exact;
  loaded.field = std::move(field);
  return loaded;
}

LoadedMissionField test_file_run(const mission::Mission& test, const std::vector<double>& fn_hz,
                                 const std::vector<std::string>& fn_text, const std::vector<double>& exponents) {
  LoadedMissionField loaded;
  mission::LoadedEnvironments environments = mission::load_environments(test);
  loaded.notes = environments.notes;
  if (!environments.error.empty()) {
    loaded.error = environments.error;
    return loaded;
  }
  const mission::HeldRows held = mission::rows_held(environments.phases, fn_hz, exponents);
  if (!held.error.empty()) {
    loaded.error = held.error;
    return loaded;
  }
  MissionField run;
  run.spectra = mission::mission_spectra(environments.phases, test.q, exponents, fn_hz, test.file.string());
  if (std::string unusable = mission::unusable_spectra(run.spectra, environments.phases, test.file.string());
      !unusable.empty()) {
    loaded.error = std::move(unusable);
    return loaded;
  }
  for (std::string& note : mission::fast_sweep_notes(environments.phases, test.q, run.spectra.total.fn_hz, test.file.string())) {
    loaded.notes.push_back(std::move(note));
  }
  results::RunDirectory& files = run.field.files;
  files.directory = test.file.string();
  files.fn_hz.assign(fn_hz.begin(), fn_hz.begin() + static_cast<long>(held.rows));
  files.fn_text.assign(fn_text.begin(), fn_text.begin() + static_cast<long>(held.rows));
  files.fn_line.assign(held.rows, 0);
  files.response_grms = run.spectra.total.response_grms;
  files.relative_displacement_in = run.spectra.total.relative_displacement_in;
  for (const double r : files.response_grms) files.three_sigma_grms.push_back(3.0 * r);
  files.q.low = files.q.high = test.q;
  files.q.bounded = true;
  files.q_value = test.q;
  files.q_source = "the test file's";
  files.duration_s = run.spectra.total.duration_s;
  files.duration_source = "the test file's phases added";
  for (const mission::PhaseEnvironment& phase : environments.phases) {
    double grms = 0.0;
    for (const spectrum::LogLogPsd& psd : phase.measurements) grms = std::max(grms, overall_grms(psd));
    grms = std::hypot(grms, mission::tones_input_grms(phase.phase));
    run.phase_grms.push_back(grms);
    files.report.overall.text += (files.report.overall.text.empty() ? "" : ", ") + cli::formatted("%.3f", grms);
    for (const auto& measured : phase.measured) run.with_records = run.with_records || measured.has_value();
  }
  run.field.spectra = run.spectra.total;
  run.field.spectra.source = run.with_records ? results::SpectraSource::measured : results::SpectraSource::exact;
  loaded.field = std::move(run);
  return loaded;
}

std::string mission_lines(const mission::Mission& mission, const MissionField& field, const char* role) {
  std::vector<double> judged;
  for (const auto& spectrum : field.spectra.total.fatigue) judged.push_back(spectrum.exponent);
  std::string text = cli::formatted("  %-5s  %s %s\n", role, role == std::string("field") ? "mission" : "test file",
                                    cli::printable(mission.file.string()).c_str());
  text += cli::formatted("         Q %g, fatigue %s, %zu phases, %g s of exposure in all\n", mission.q,
                         exponents_text(judged).c_str(), mission.phases.size(), field.spectra.total.duration_s);
  // Names as the terminal may show them: a phase name holds whatever its file gave.
  std::vector<std::string> names;
  for (const auto& phase : mission.phases) names.push_back(cli::printable(phase.name));
  std::size_t width = 0;
  for (const std::string& name : names) width = std::max(width, name.size());
  for (const auto& phase : mission.phases) {
    const std::size_t p = static_cast<std::size_t>(&phase - mission.phases.data());
    text += cli::formatted("         %-*s  %g s x %ld, %.3f GRMS, %s\n", static_cast<int>(width), names[p].c_str(),
                           phase.duration_s, phase.occurrences, field.phase_grms[p],
                           cli::printable(source_text(phase)).c_str());
  }
  return text;
}

std::string mission_spectra_line(const MissionField& field, const RunFiles& test) {
  const bool test_measured = test.spectra.source == results::SpectraSource::measured;
  if (!field.with_records && !test_measured) {
    return "Spectra judged: exact, at the mission's Q: the phases' damage summed (each for its duration times its\n"
           "  occurrences), their response and extreme response enveloped (each extreme over its whole exposure);\n"
           "  the test's from its a.psd and duration\n";
  }
  const std::string test_line =
      test_measured ? "the test's as measured in its record (kolmaren-record)\n" : "the test's exact from its a.psd and duration\n";
  if (!field.with_records) {
    return "Spectra judged: exact, at the mission's Q: the phases' damage summed (each for its duration times its\n"
           "  occurrences), their response and extreme response enveloped (each extreme over its whole exposure);\n"
           "  " + test_line;
  }
  return "Spectra judged: at the mission's Q, exact from each phase's PSD and measured in each record (its fatigue\n"
         "  values scaled from the record's length to the phase's duration, its largest peaks as measured): the\n"
         "  phases' damage summed (each for its duration times its occurrences), their response and extreme\n"
         "  response enveloped; " + test_line;
}

std::string phase_shares_text(const MissionField& field, const Comparison& c) {
  std::string text = "Where the margins are smallest, what each phase gives\n";
  const auto& fatigue = field.spectra.total.fatigue;
  for (const Smallest& s : c.smallest) {
    if (!s.db) continue;
    const std::optional<std::size_t> row = row_at(c, s.fn_hz);
    if (!row) continue;
    if (s.metric == "ERS" || s.metric == "VRS") {
      if (s.metric == "ERS") text += "  " + enveloping_phase_line(field.spectra, *row) + "\n";
      continue;
    }
    for (std::size_t j = 0; j < fatigue.size(); ++j) {
      if (s.metric == "fatigue b=" + results::exponent_text(fatigue[j].exponent)) {
        text += "  " + damage_shares_line(field.spectra, j, *row) + "\n";
      }
    }
  }
  return text;
}

}  // namespace kolmaren::compare
