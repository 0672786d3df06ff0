#include "compare/comparison.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "cli/formatted.h"
#include "cli/messages.h"
#include "cli/output_file.h"
#include "compare/drawing.h"
#include "compare/html.h"
#include "compare/margins.h"
#include "compare/mission_field.h"
#include "compare/phase_shares.h"
#include "compare/report.h"
#include "compare/run.h"
#include "mission/environments.h"
#include "mission/mission_file.h"
#include "results/run_directory.h"
#include "spectrum/exact_response.h"

namespace kolmaren::compare {
namespace {

namespace fs = std::filesystem;

// Every path this comparison reads: the test run's directory and files,
// and the field run's or the mission's (its phases' files and runs).
std::vector<fs::path> comparison_inputs(const Options& options) {
  std::vector<fs::path> inputs;
  const auto add_run = [&inputs](const std::string& directory) {
    inputs.emplace_back(directory);
    const std::vector<fs::path> files = results::run_input_files(directory);
    inputs.insert(inputs.end(), files.begin(), files.end());
  };
  if (options.test_file.empty()) {
    add_run(options.test_dir);
  } else {
    const std::vector<fs::path> test = mission::mission_inputs(options.test_file);
    inputs.insert(inputs.end(), test.begin(), test.end());
  }
  if (options.mission_file.empty()) {
    if (!options.field_dir.empty()) add_run(options.field_dir);
  } else {
    const std::vector<fs::path> mission = mission::mission_inputs(options.mission_file);
    inputs.insert(inputs.end(), mission.begin(), mission.end());
  }
  return inputs;
}

// Why the outputs cannot be written where asked, told before any work: none
// may replace an input, be anything but a regular file or a new name, or
// share its place with another.
std::string outputs_problem(const Options& options) {
  std::vector<cli::Output> outputs;
  for (const auto& [path, option] : {std::pair{&options.csv_file, "--csv"}, std::pair{&options.phases_csv, "--phases-csv"},
                                     std::pair{&options.report_file, "--report"}}) {
    if (!path->empty()) outputs.push_back({*path, cli::OutputKind::file, option});
  }
  if (!options.drawing.empty()) {
    for (const std::string& picture : drawing_files(options.drawing)) outputs.push_back({picture, cli::OutputKind::file, "-o"});
  }
  return cli::check_outputs(outputs, comparison_inputs(options));
}

results::LoadOptions load_options(const Options& options, std::optional<double> duration, const char* duration_option) {
  results::LoadOptions load;
  load.q = options.q;
  load.duration_s = duration;
  load.duration_option = duration_option;
  // Printed values are judged as they stand; the exact spectra need Q.
  load.q_required = !options.spectra.as_printed;
  return load;
}

// Every phase's share of the mission's damage at every row, for its page.
PhaseShares phase_shares(const mission::MissionSpectra& mission) {
  PhaseShares shares;
  shares.fn_hz = mission.total.fn_hz;
  for (const auto& phase : mission.phases) {
    shares.phases.push_back(phase.name);
    std::vector<std::pair<double, double>>& psd = shares.psd.emplace_back();
    for (const auto& point : phase.exposure.psd) psd.emplace_back(point.freq_hz, point.level);
  }
  for (std::size_t e = 0; e < mission.total.fatigue.size(); ++e) {
    shares.exponents.push_back(results::exponent_text(mission.total.fatigue[e].exponent));
    std::vector<std::vector<double>> per_phase(mission.phases.size());
    for (std::size_t p = 0; p < mission.phases.size(); ++p) {
      for (std::size_t r = 0; r < shares.fn_hz.size(); ++r) {
        per_phase[p].push_back(mission::damage_share(mission, p, e, r));
      }
    }
    shares.share.push_back(std::move(per_phase));
  }
  return shares;
}

class Comparing {
 public:
  Comparing(const Options& options, std::string version) : options_(options), version_(std::move(version)) {}

  ComparisonRun run() {
    told_.status = compare();
    return std::move(told_);
  }

 private:
  void note(const std::string& remark) { told_.notes.push_back(remark); }
  void note_all(const std::vector<std::string>& remarks) {
    told_.notes.insert(told_.notes.end(), remarks.begin(), remarks.end());
  }
  int fail(std::string reason) { return told_.fail(std::move(reason)); }

  int compare() {
    if (const std::string problem = outputs_problem(options_); !problem.empty()) return fail(problem);
    if (!options_.drawing.empty()) {
      if (const std::string problem = drawing_problem(options_.drawing); !problem.empty()) return fail(problem);
    }
    if (!options_.test_file.empty()) return compare_test_file();
    return options_.mission_file.empty() ? compare_runs_given() : compare_mission();
  }

  // The test as a file of phases (--test): against a mission, at kolmaren's
  // natural frequencies, or against a field run, at its rows; both at the
  // test file's Q, judged exactly as runs are.
  int compare_test_file() {
    const mission::MissionRead read = mission::read_mission_file(options_.test_file);
    if (!read.mission) return fail(read.error);
    for (const std::string& warning : read.warnings) note("warning: " + warning);
    const mission::Mission& test_file = *read.mission;
    std::optional<mission::Mission> life;
    std::optional<RunFiles> field_run;
    std::vector<double> fn_hz;
    std::vector<std::string> fn_text;
    if (!options_.mission_file.empty()) {
      mission::MissionRead field_read = mission::read_mission_file(options_.mission_file);
      if (!field_read.mission) return fail(field_read.error);
      for (const std::string& warning : field_read.warnings) note("warning: " + warning);
      life = std::move(field_read.mission);
      if (life->q != test_file.q) {
        return fail(cli::formatted("%s is at Q %g and %s at Q %g: a test is judged at the mission's Q",
                                   options_.test_file.c_str(), test_file.q, options_.mission_file.c_str(), life->q));
      }
      fn_hz = spectrum::natural_frequencies();
      for (const double f : fn_hz) fn_text.push_back(cli::formatted("%.2f", f));
    } else {
      results::LoadOptions load = load_options(options_, options_.field_duration, "--field-duration");
      load.q = test_file.q;
      load.q_option = "the q of " + options_.test_file;
      Expected<RunFiles> field = load_run(options_.field_dir, load);
      if (!field) return fail(field.reason());
      note_all(field->files.notes);
      field_run = std::move(*field);
      fn_hz = field_run->files.fn_hz;
      fn_text = field_run->files.fn_text;
    }
    std::vector<double> exponents =
        options_.spectra.exponents ? *options_.spectra.exponents : (life ? life->exponents : test_file.exponents);
    std::sort(exponents.begin(), exponents.end());
    exponents.erase(std::unique(exponents.begin(), exponents.end()), exponents.end());

    LoadedMissionField test = test_file_run(test_file, fn_hz, fn_text, exponents);
    note_all(test.notes);
    if (!test.field) return fail(test.error);
    RunFiles& test_run = test.field->field;
    const std::string test_lines = mission_lines(test_file, *test.field, "test");
    if (life) {
      LoadedMissionField loaded = mission_field(*life, test_run, exponents, true);
      note_all(loaded.notes);
      if (!loaded.field) return fail(loaded.error);
      MissionField& field = *loaded.field;
      const CommonRows common = keep_common_rows(field.field, test_run, options_.requirement.band_low_hz,
                                                 options_.requirement.band_high_hz);
      note_all(common.notes);
      Expected<Comparison> outcome = compare_runs(field.field, test_run, options_.requirement);
      if (!outcome) return fail(outcome.reason());
      outcome->not_judged = common.needed;
      if (const std::string failure = write_phases_csv(field.spectra, test_run); !failure.empty()) return fail(failure);
      const std::string summary = summary_text(mission_lines(*life, field), test_lines, test_file_spectra_line(),
                                               options_.requirement, *outcome) +
                                  "\n" + phase_shares_text(field, *outcome);
      const PhaseShares shares = phase_shares(field.spectra);
      return report(field.field, test_run, *outcome, summary, &shares);
    }
    Expected<results::ResponseSpectra> spectra = judge::run_spectra(field_run->files, exponents, false);
    if (!spectra) return fail(spectra.reason());
    field_run->spectra = std::move(*spectra);
    const CommonRows common = keep_common_rows(*field_run, test_run, options_.requirement.band_low_hz,
                                               options_.requirement.band_high_hz);
    note_all(common.notes);
    Expected<Comparison> outcome = compare_runs(*field_run, test_run, options_.requirement);
    if (!outcome) return fail(outcome.reason());
    outcome->not_judged = common.needed;
    const std::string summary = summary_text(field_lines(*field_run), test_lines, test_file_spectra_line(),
                                             options_.requirement, *outcome);
    return report(*field_run, test_run, *outcome, summary);
  }

  static std::string test_file_spectra_line() {
    return "Spectra judged: exact, at the test file's Q: its phases' damage summed (each for its duration times its\n"
           "  occurrences), their response and extreme response enveloped, as a mission's; the field's likewise\n";
  }

  std::string write_phases_csv(const mission::MissionSpectra& spectra, const RunFiles& test) {
    if (options_.phases_csv.empty()) return {};
    return cli::write_file_atomically(options_.phases_csv, phase_shares_csv(spectra, test.files.fn_text));
  }

  int compare_runs_given() {
    const Requirement& requirement = options_.requirement;
    Expected<RunFiles> field = load_run(options_.field_dir, load_options(options_, options_.field_duration, "--field-duration"));
    if (!field) return fail(field.reason());
    Expected<RunFiles> test = load_run(options_.test_dir, load_options(options_, options_.test_duration, "--test-duration"));
    if (!test) return fail(test.reason());
    note_all(field->files.notes);
    note_all(test->files.notes);
    const Expected<std::vector<std::string>> gaps = judged_spectra(*field, *test, options_.spectra);
    if (!gaps) return fail(gaps.reason());
    note_all(*gaps);
    const CommonRows common = keep_common_rows(*field, *test, requirement.band_low_hz, requirement.band_high_hz);
    note_all(common.notes);
    Expected<Comparison> outcome = compare_runs(*field, *test, requirement);
    if (!outcome) return fail(outcome.reason());
    outcome->not_judged = *gaps;
    outcome->not_judged.insert(outcome->not_judged.end(), common.needed.begin(), common.needed.end());
    const NarrowBandCaveat caveat = narrow_band_caveat(*field, *test, requirement.band_low_hz, requirement.band_high_hz);
    if (!caveat.note.empty()) note(caveat.note);
    if (!caveat.unconfirmed.empty()) outcome->not_judged.push_back(caveat.unconfirmed);
    const Comparison& c = *outcome;
    if (c.short_of.empty() && !c.doubtful.empty()) {
      note("covered as printed, but not confirmed: the 1 Hz grid's error bound could take a margin below the "
           "requirement at " + ranges_text(c.doubtful));
    }
    return report(*field, *test, c, summary_text(*field, *test, requirement, c));
  }

  // The test against a mission: the mission file is read whole before any
  // run is, and refused with its file, line and key.
  int compare_mission() {
    const Requirement& requirement = options_.requirement;
    const mission::MissionRead read = mission::read_mission_file(options_.mission_file);
    if (!read.mission) return fail(read.error);
    for (const std::string& warning : read.warnings) note("warning: " + warning);
    const mission::Mission& mission = *read.mission;
    results::LoadOptions load;
    load.q = mission.q;
    load.q_option = "the q of " + options_.mission_file;
    load.duration_s = options_.test_duration;
    load.duration_option = "--test-duration";
    Expected<RunFiles> test = load_run(options_.test_dir, load);
    if (!test) return fail(test.reason());
    note_all(test->files.notes);
    LoadedMissionField loaded = mission_field(mission, *test, options_.spectra.exponents);
    note_all(loaded.notes);
    if (!loaded.field) return fail(loaded.error);
    MissionField& field = *loaded.field;
    // A record's spectra stop at a tenth of its sample rate: the rows the
    // test holds beyond the mission's are named, and needed where the band is.
    CommonRows common = keep_common_rows(field.field, *test, requirement.band_low_hz, requirement.band_high_hz);
    // A record as the test: the mission, computed at its rows, may reach
    // higher, and the rows it holds beyond the record's are named the same way.
    if (common.notes.empty()) {
      common = rows_beyond(field.reach_hz, test->files.fn_hz.size(), options_.mission_file, options_.test_dir,
                           requirement.band_low_hz, requirement.band_high_hz);
    }
    note_all(common.notes);
    Expected<Comparison> outcome = compare_runs(field.field, *test, requirement);
    if (!outcome) return fail(outcome.reason());
    outcome->not_judged = common.needed;
    const Comparison& c = *outcome;
    if (!options_.phases_csv.empty()) {
      const std::string shares = phase_shares_csv(field.spectra, test->files.fn_text);
      if (const std::string failure = cli::write_file_atomically(options_.phases_csv, shares); !failure.empty()) {
        return fail(failure);
      }
    }
    const std::string summary =
        summary_text(mission_lines(mission, field), mission_spectra_line(field, *test), *test, requirement, c) + "\n" +
        phase_shares_text(field, c);
    const PhaseShares shares = phase_shares(field.spectra);
    return report(field.field, *test, c, summary, &shares);
  }

  // The report, with the page inline where this build draws.
  std::string write_report(const RunFiles& field, const RunFiles& test, const Comparison& c, const PhaseShares* shares) {
    std::string no_picture;
    const std::vector<std::string> svgs = comparison_svgs(field, test, options_.requirement, c, no_picture, shares);
    // The verdict stands without the pictures; their absence is named.
    if (!no_picture.empty()) note("the report holds no picture: " + no_picture);
    const std::string html =
        comparison_html(field, test, options_.requirement, c, svgs, no_picture, version_, options_.command_line);
    return cli::write_file_atomically(options_.report_file, html);
  }

  // What every comparison shows: summary, table, CSV, drawing and report;
  // the exit status is the verdict's.
  int report(const RunFiles& field, const RunFiles& test, const Comparison& c, const std::string& summary,
             const PhaseShares* shares = nullptr) {
    told_.output += cli::printable_lines(summary + "\n" + table_text(c));
    if (!options_.csv_file.empty()) {
      if (const std::string failure = cli::write_file_atomically(options_.csv_file, csv_text(c)); !failure.empty()) {
        return fail(failure);
      }
    }
    if (!options_.drawing.empty()) {
      const std::string failure = draw_comparison(field, test, options_.requirement, c, options_.drawing, shares);
      if (!failure.empty()) return fail(failure + "; nothing drawn");
      told_.output += "kolmaren-compare: wrote " + cli::printable(drawing_names(options_.drawing)) + "\n";
    }
    if (!options_.report_file.empty()) {
      if (const std::string failure = write_report(field, test, c, shares); !failure.empty()) return fail(failure);
      told_.output += "kolmaren-compare: wrote " + cli::printable(options_.report_file) + "\n";
    }
    // A verdict that leaves out an exponent asked for covers only what was judged.
    return c.exit_status();
  }

  const Options& options_;
  std::string version_;
  ComparisonRun told_;
};

}  // namespace

ComparisonRun run_comparison(const Options& options, const std::string& version) {
  return Comparing(options, version).run();
}

}  // namespace kolmaren::compare
