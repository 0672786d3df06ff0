/*
 * Builds the field side of a comparison from a mission of phases. It also builds a run from a test
 * given as a phase file, and formats what the summary and the report say about either.
 * mission_field loads the phases' environments, settles the judged exponents, and fills the test's
 * exact spectra if the caller has not. It then computes the mission at the test's rows and dresses
 * a copy of the test's files to stand for the mission. test_file_run builds such files from
 * nothing for a phase file. The text helpers index MissionField's per-phase vectors by the
 * position of mission.phases, so they need a MissionField built from that same mission. Errors
 * return early in LoadedMissionField.error, with the notes found so far kept.
 */
#include "compare/mission_field.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cli/formatted.h"
#include "cli/human.h"
#include "cli/messages.h"
#include "compare/margins.h"
#include "compare/phase_shares.h"
#include "mission/environments.h"
#include "mission/phase_text.h"
#include "results/record_spectra.h"
#include "results/run_directory.h"
#include "spectrum/analysis.h"

namespace kolmaren::compare {
namespace {

// Each exponent is formatted by results::exponent_text with "b=" before it, joined by ", ". An
// empty list gives an empty string.
std::string exponents_text(const std::vector<double>& exponents) {
  std::string text;
  for (const double b : exponents) text += (text.empty() ? "b=" : ", b=") + results::exponent_text(b);
  return text;
}

// The overall GRMS of a PSD, as kolmaren computes it from its breakpoints;
// a phase's breakpoint file or a record's measured PSD may hold more of them
// than kolmaren's table.
double overall_grms(const spectrum::LogLogPsd& psd) {
  // overall_rms takes frequencies and levels as two parallel arrays, so the breakpoints are split
  // in order.
  std::vector<double> freq, level;
  for (const spectrum::PsdBreakpoint& point : psd.breakpoints()) {
    freq.push_back(point.freq_hz);
    level.push_back(point.level);
  }
  return overall_rms(freq, level);
}

// A phase's level as the summaries and the report show it: the overall GRMS
// of its combined environment (none for a dwell or a sweep), the tones on
// it added by their mean square; and the combined PSD drawn for it.
struct PhaseLevel {
  // Stays 0 from the PSD part for a phase without measurements; only its tones can then raise it.
  double grms = 0.0;
  std::vector<spectrum::PsdBreakpoint> psd;
};

// A phase without measurements keeps an empty psd, and nothing is drawn for it.
PhaseLevel phase_level(const mission::PhaseEnvironment& phase) {
  PhaseLevel level;
  if (!phase.measurements.empty()) {
    const spectrum::LogLogPsd combined = mission::combined_psd(phase);
    level.grms = overall_grms(combined);
    level.psd = combined.breakpoints();
  }
  // hypot adds the PSD's and the tones' RMS by mean square. For example, 3 GRMS of random with 4
  // GRMS of tones gives sqrt(9 + 16) = 5 GRMS.
  level.grms = std::hypot(level.grms, mission::tones_input_grms(phase.phase));
  return level;
}

// The row of the table at a natural frequency that a smallest margin names.
std::optional<std::size_t> row_at(const Comparison& c, double fn_hz) {
  // Compares doubles with ==, so it finds a row only when fn_hz is exactly the value the row
  // holds. Otherwise it returns nullopt, and phase_shares_text skips that margin.
  for (std::size_t i = 0; i < c.rows.size(); ++i) {
    if (c.rows[i].fn_hz == fn_hz) return i;
  }
  return std::nullopt;
}


// "DIR: from the record's PSD (Gaussian) above X Hz" for each record of the
// phases whose rows, as far as they are judged (fn_hz), go past its reach.
std::vector<std::string> psd_rows_lines(const std::vector<mission::PhaseEnvironment>& phases,
                                        const std::vector<double>& fn_hz) {
  std::vector<std::string> lines;
  for (const mission::PhaseEnvironment& phase : phases) {
    // measured and origins run in parallel; a measurement without a record's spectra is skipped.
    for (std::size_t m = 0; m < phase.measured.size(); ++m) {
      if (!phase.measured[m]) continue;
      // A copy of the record's spectra, with its rows replaced by the judged ones, so
      // psd_rows_text reports only rows that are actually judged.
      results::ResponseSpectra judged = *phase.measured[m];
      judged.fn_hz = fn_hz;
      const std::string above = results::psd_rows_text(judged);
      if (!above.empty()) lines.push_back(phase.origins[m] + ": " + above);
    }
  }
  return lines;
}


// ", from the record's PSD (Gaussian) above X Hz" where the test record's
// judged rows go past its reach.
std::string test_psd_rows(const RunFiles& test) {
  // The ", " lets the caller append this directly to its sentence. It is empty when no judged row
  // goes past the record's reach.
  const std::string above = results::psd_rows_text(test.spectra);
  return above.empty() ? above : ", " + above;
}

}  // namespace

LoadedMissionField mission_field(const mission::Mission& mission, RunFiles& test,
                                 const std::optional<std::vector<double>>& exponents, bool test_spectra_set) {
  LoadedMissionField loaded;
  // A loading error returns at once, but the notes loading gathered are kept for the caller.
  mission::LoadedEnvironments environments = mission::load_environments(mission);
  loaded.notes = environments.notes;
  if (!environments.error.empty()) {
    loaded.error = environments.error;
    return loaded;
  }
  // Exponents given by the caller replace the mission's, then are sorted and deduplicated. For
  // example, {8, 4, 4} becomes {4, 8}.
  std::vector<double> judged = exponents ? *exponents : mission.exponents;
  std::sort(judged.begin(), judged.end());
  judged.erase(std::unique(judged.begin(), judged.end()), judged.end());
  // Spectra the caller already set on the test are kept. Otherwise the test's exact spectra are
  // computed at the same judged exponents as the mission, so both sides carry the same fatigue
  // columns.
  if (!test_spectra_set) {
    results::ExactRunSpectra exact = results::exact_run_spectra(test.files, judged);
    if (!exact.spectra) {
      loaded.error = exact.error;
      return loaded;
    }
    test.spectra = std::move(*exact.spectra);
  }

  // The number of leading test rows that every phase reaches, and the record that reaches least.
  // The rows are cut to this count below.
  const mission::HeldRows held = mission::rows_held(environments.phases, test.files.fn_hz, judged);
  if (!held.error.empty()) {
    loaded.error = held.error;
    return loaded;
  }
  MissionField field;
  // reach_hz is measured on kolmaren's own natural frequencies, not the test's rows, so it holds
  // the mission's reach apart from any test.
  field.reach_hz = spectrum::natural_frequencies();
  field.reach_hz.resize(mission::rows_held(environments.phases, field.reach_hz, judged).rows);
  field.spectra = mission::mission_spectra(environments.phases, mission.q, judged, test.files.fn_hz,
                                           mission.file.string());
  for (std::string& note : mission::fast_sweep_notes(environments.phases, mission.q, field.spectra.total.fn_hz,
                                                      mission.file.string())) {
    loaded.notes.push_back(std::move(note));
  }
  // Sweep notes are added before this check, so a mission refused here still reports them.
  if (std::string unusable = mission::unusable_spectra(field.spectra, environments.phases, mission.file.string());
      !unusable.empty()) {
    loaded.error = std::move(unusable);
    return loaded;
  }
  // The rows are the test's: the mission is computed at its natural
  // frequencies, as far as its records reach (the caller names the rest).
  // Nothing else of the test's files stands for the mission.
  field.field.files = test.files;
  // The copied files keep the test's rows but name the mission file, so messages about the field
  // point at it.
  field.field.files.directory = mission.file.string();
  field.field.files.measured.reset();
  field.field.files.report.input.clear();
  field.field.files.report.overall = {};
  field.field.files.notes.clear();
  keep_first_rows(field.field, held.rows);
  // Notes only when a record cut the rows and at least one row is kept. held.rows - 1 is then the
  // last kept row; for example, 40 held rows name the frequency at index 39.
  if (!held.shortest.empty() && held.rows > 0) {
    loaded.notes.push_back(cli::formatted("the mission's spectra end at %g Hz, where those of the record %s do",
                                          test.files.fn_hz[held.rows - 1], held.shortest.c_str()));
  }
  field.field.files.psd.clear();
  // No one PSD and no one overall value: the picture draws no field PSD and
  // names each phase's overall GRMS.
  field.field.files.report.damping = test.files.report.damping;
  // A phase's GRMS is its combined environment's, as the phases table
  // labels it; no one overall value stands for the mission.
  for (const mission::PhaseEnvironment& phase : environments.phases) {
    const PhaseLevel level = phase_level(phase);
    field.phase_grms.push_back(level.grms);
    field.phase_psd.push_back(level.psd);
    field.phase_tones.push_back(phase.phase.tones);
    // One entry per phase, left empty unless the phase combines two or more measurements.
    // mission_lines prints " combined" only for a non-empty entry.
    auto& measurements = field.phase_measurements.emplace_back();
    if (phase.measurements.size() > 1) {
      for (const spectrum::LogLogPsd& psd : phase.measurements) measurements.push_back(psd.breakpoints());
    }
  }
  // with_records becomes true once any measurement of any phase has a record's spectra.
  for (const mission::PhaseEnvironment& phase : environments.phases) {
    for (const auto& measured : phase.measured) field.with_records = field.with_records || measured.has_value();
  }
  field.psd_rows = psd_rows_lines(environments.phases, field.field.files.fn_hz);
  // The field takes the test's Q, so compare_runs' Q check cannot refuse this pair; the mission's
  // own Q is what its spectra were computed at.
  field.field.files.q = test.files.q;
  // The total exposure, every phase's duration times its occurrences, stands as the field's
  // duration.
  field.field.files.duration_s = field.spectra.total.duration_s;
  field.field.files.duration_source = "phases added";
  field.field.spectra = field.spectra.total;
  // Partly measured: the page says so, and takes a record's peaks as such.
  field.field.spectra.source = field.with_records ? results::SpectraSource::measured : results::SpectraSource::exact;
  loaded.field = std::move(field);
  return loaded;
}

// Builds a run from a test phase file at the given rows, cut to the rows every phase reaches.
// Unlike mission_field, it checks for unusable spectra before collecting the sweep notes, so a
// refused test file gives no sweep notes.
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
  // These rows come from no file's lines, so each line number is 0.
  files.fn_line.assign(held.rows, 0);
  files.response_grms = run.spectra.total.response_grms;
  files.relative_displacement_in = run.spectra.total.relative_displacement_in;
  // Three sigma is three times each row's response; 2 GRMS gives 6.
  for (const double r : files.response_grms) files.three_sigma_grms.push_back(3.0 * r);
  // Q is exact: low and high both equal the test file's Q, and it is marked as bounded.
  files.q.low = files.q.high = test.q;
  files.q.bounded = true;
  files.q_value = test.q;
  files.q_source = "the test file's";
  files.duration_s = run.spectra.total.duration_s;
  files.duration_source = "the test file's phases added";
  for (const mission::PhaseEnvironment& phase : environments.phases) {
    const PhaseLevel level = phase_level(phase);
    run.phase_grms.push_back(level.grms);
    run.phase_psd.push_back(level.psd);
    run.phase_tones.push_back(phase.phase.tones);
    // Always left empty here, so a test file's phase never prints as " combined". The entry keeps
    // the per-phase vectors aligned with the phases.
    run.phase_measurements.emplace_back();
    for (const auto& measured : phase.measured) run.with_records = run.with_records || measured.has_value();
  }
  run.psd_rows = psd_rows_lines(environments.phases, files.fn_hz);
  run.field.spectra = run.spectra.total;
  run.field.spectra.source = run.with_records ? results::SpectraSource::measured : results::SpectraSource::exact;
  loaded.field = std::move(run);
  return loaded;
}

// A header naming the mission or test file, a totals line, then one line per phase, with names
// padded to the widest. A role of "field" reads "mission"; any other role reads "test file".
std::string mission_lines(const mission::Mission& mission, const MissionField& field, const char* role,
                          spectrum::UnitSystem units) {
  std::vector<double> judged;
  // Exponents are taken from the computed totals rather than mission.exponents, so exponents given
  // on the command line are the ones shown.
  for (const auto& spectrum : field.spectra.total.fatigue) judged.push_back(spectrum.exponent);
  std::string text = cli::formatted("  %-5s  %s %s\n", role, role == std::string("field") ? "mission" : "test file",
                                    cli::printable(mission.file.string()).c_str());
  text += cli::formatted("         Q %g, fatigue %s, %zu phases, %s of exposure in all\n", mission.q,
                         exponents_text(judged).c_str(), mission.phases.size(),
                         cli::human_hours(field.spectra.total.duration_s).c_str());
  // Names as the terminal may show them: a phase name holds whatever its file gave.
  std::vector<std::string> names;
  for (const auto& phase : mission.phases) names.push_back(cli::printable(phase.name));
  std::size_t width = 0;
  for (const std::string& name : names) width = std::max(width, name.size());
  for (const auto& phase : mission.phases) {
    // The phase's index, found from its address in the vector, so names and the field's per-phase
    // vectors line up with it.
    const std::size_t p = static_cast<std::size_t>(&phase - mission.phases.data());
    // phase_grms is multiplied by the unit system's factor before printing; the unit name comes
    // from the same unit system.
    text += cli::formatted("         %-*s  %s x %ld, %s %s%s, %s\n", static_cast<int>(width), names[p].c_str(),
                           cli::human_duration(phase.duration_s).c_str(), phase.occurrences,
                           cli::significant(field.phase_grms[p] * spectrum::acceleration_factor(units)).c_str(),
                           spectrum::rms_acceleration_unit(units),
                           field.phase_measurements[p].empty() ? "" : " combined",
                           cli::printable(mission::source_text(phase)).c_str());
  }
  return text;
}

// A key-value table of the mission as a whole; the exposure is the sum over phases of duration
// times occurrences.
page::HtmlTable mission_table(const mission::Mission& mission, const MissionField& field) {
  std::vector<double> judged;
  for (const auto& spectrum : field.spectra.total.fatigue) judged.push_back(spectrum.exponent);
  page::HtmlTable table;
  table.caption = "Field: mission " + mission.file.string();
  table.header = {"what", "value"};
  table.rows = {{"mission file", mission.file.string()},
                {"Q", cli::formatted("%g", mission.q)},
                {"fatigue exponents judged", exponents_text(judged)},
                {"phases", std::to_string(mission.phases.size())},
                {"exposure in all (every phase's duration times its occurrences)",
                 cli::human_hours(field.spectra.total.duration_s)}};
  return table;
}

// One row per mission phase. The level column is converted to the unit system's acceleration, as
// in mission_lines.
page::HtmlTable phases_table(const mission::Mission& mission, const MissionField& field, spectrum::UnitSystem units) {
  page::HtmlTable table;
  table.caption = "The mission's phases";
  table.header = {"phase", "source", "duration of one occurrence", "occurrences", "exposure",
                  "statistic",
                  "overall acceleration of the combined environment (" +
                      std::string(spectrum::rms_acceleration_unit(units)) + ")"};
  for (std::size_t p = 0; p < mission.phases.size(); ++p) {
    const mission::Phase& phase = mission.phases[p];
    table.rows.push_back({phase.name, mission::source_text(phase), cli::human_duration(phase.duration_s),
                          std::to_string(phase.occurrences), cli::human_hours(phase.exposure_s()),
                          mission::statistic_text(phase),
                          cli::significant(field.phase_grms[p] * spectrum::acceleration_factor(units))});
  }
  return table;
}

// Chooses among three texts: everything exact; the field exact with the test measured; or a field
// holding records, with the test described either way.
std::string mission_spectra_line(const MissionField& field, const RunFiles& test) {
  const bool test_measured = test.spectra.source == results::SpectraSource::measured;
  if (!field.with_records && !test_measured) {
    return "Spectra judged: exact, at the mission's Q: the phases' damage summed (each for its duration times its\n"
           "  occurrences), their response and extreme response enveloped (each extreme over its whole exposure);\n"
           "  the test's from its a.psd and duration\n";
  }
  const std::string test_line =
      test_measured ? "the test's as measured in its record (kolmaren-record)" + test_psd_rows(test) + "\n"
                    : "the test's exact from its a.psd and duration\n";
  // Only the test is measured here, so the mission's exact wording is kept and the test's line is
  // added.
  if (!field.with_records) {
    return "Spectra judged: exact, at the mission's Q: the phases' damage summed (each for its duration times its\n"
           "  occurrences), their response and extreme response enveloped (each extreme over its whole exposure);\n"
           "  " + test_line;
  }
  // Each record whose judged rows pass its reach adds one indented line after the text.
  std::string above;
  for (const std::string& line : field.psd_rows) above += "  " + line + "\n";
  return "Spectra judged: at the mission's Q, exact from each phase's PSD and measured in each record (its fatigue\n"
         "  values scaled from the record's length to the phase's duration, its largest peaks as measured): the\n"
         "  phases' damage summed (each for its duration times its occurrences), their response and extreme\n"
         "  response enveloped; " + test_line + above;
}

// For each smallest margin that has a value and a row: an ERS margin gives the phase that sets the
// envelope, a fatigue margin gives each phase's damage share, and a VRS margin adds nothing.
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
      // The fatigue column is found by rebuilding its metric label, "fatigue b=" with the
      // exponent's text, and matching it against the margin's name.
      if (s.metric == "fatigue b=" + results::exponent_text(fatigue[j].exponent)) {
        text += "  " + damage_shares_line(field.spectra, j, *row) + "\n";
      }
    }
  }
  return text;
}

}  // namespace kolmaren::compare
