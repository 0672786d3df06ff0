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
#include "compare/judging.h"
#include "compare/margins.h"
#include "compare/mission_field.h"
#include "compare/phase_shares.h"
#include "compare/report.h"
#include "compare/run.h"
#include "judge/shaker.h"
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
  if (!options.shaker_file.empty()) inputs.emplace_back(options.shaker_file);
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

std::vector<std::pair<double, double>> as_pairs(const std::vector<spectrum::PsdBreakpoint>& breakpoints) {
  std::vector<std::pair<double, double>> pairs;
  for (const auto& point : breakpoints) pairs.emplace_back(point.freq_hz, point.level);
  return pairs;
}

// Every phase's share of the mission's damage at every row, and its
// environment's PSD (a combined phase's measurements too), for its page.
PhaseShares phase_shares(const MissionField& field) {
  const mission::MissionSpectra& mission = field.spectra;
  PhaseShares shares;
  shares.fn_hz = mission.total.fn_hz;
  for (std::size_t p = 0; p < mission.phases.size(); ++p) {
    shares.phases.push_back(mission.phases[p].name);
    shares.psd.push_back(as_pairs(field.phase_psd[p]));
    auto& measurements = shares.measurements.emplace_back();
    for (const auto& measured : field.phase_measurements[p]) measurements.push_back(as_pairs(measured));
    auto& tones = shares.tones.emplace_back();
    for (const spectrum::Tone& tone : field.phase_tones[p]) tones.emplace_back(tone.freq_hz, tone.amplitude_g);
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

// What the test asks of the shaker: its table for each PSD of the test (a
// run's a.psd, or each phase of a test file, named by its place), and the
// limits exceeded, each named with its PSD where there are several.
struct ShakerDemand {
  std::string table;
  std::string exceeded;
};

ShakerDemand shaker_demand(const judge::Shaker& shaker, double payload_kg,
                           const std::vector<std::vector<spectrum::PsdBreakpoint>>& psds) {
  ShakerDemand demand;
  for (std::size_t i = 0; i < psds.size(); ++i) {
    const std::vector<judge::LimitCheck> checks = judge::shaker_checks(shaker, payload_kg, judge::psd_motion(psds[i]));
    const std::string which = psds.size() > 1 ? cli::formatted("test PSD %zu of %zu: ", i + 1, psds.size()) : "";
    if (psds.size() > 1) demand.table += " The " + which.substr(0, which.size() - 2) + "\n";
    demand.table += judge::shaker_table(shaker, payload_kg, checks);
    const std::string beyond = judge::limits_exceeded(checks);
    if (!beyond.empty()) demand.exceeded += (demand.exceeded.empty() ? "" : "; ") + which + beyond;
  }
  return demand;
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
  int fail(std::string reason) { return told_.fail(std::move(reason)); }

  int compare() {
    if (const std::string problem = outputs_problem(options_); !problem.empty()) return fail(problem);
    if (!options_.drawing.empty()) {
      if (const std::string problem = drawing_problem(options_.drawing); !problem.empty()) return fail(problem);
    }
    if (!options_.shaker_file.empty()) {
      Expected<judge::Shaker> shaker = judge::read_shaker(options_.shaker_file);
      if (!shaker) return fail(shaker.reason());
      shaker_ = *shaker;
    }
    if (!options_.test_file.empty()) return compare_test_file();
    return options_.mission_file.empty() ? compare_runs_given() : compare_mission();
  }

  JudgingOptions judging() const {
    return {options_.requirement,    options_.spectra,       options_.q,           options_.field_duration,
            options_.test_duration,  options_.field_kurtosis, options_.units};
  }

  // The test as a file of phases (--test): against a mission, at kolmaren's
  // natural frequencies, or against a field run, at its rows; both at the
  // test file's Q, judged exactly as runs are.
  int compare_test_file() {
    Expected<Judged> judged =
        judge_test_file(options_.test_file, options_.mission_file, options_.field_dir, judging(), told_.notes);
    if (!judged) return fail(judged.reason());
    test_psds_ = judged->test_psds;
    if (!judged->mission) return report(judged->field, judged->test, judged->comparison, judged->summary);
    if (const std::string failure = write_phases_csv(judged->mission->spectra, judged->test); !failure.empty()) {
      return fail(failure);
    }
    PhaseShares shares = phase_shares(*judged->mission);
    for (const spectrum::Tone& tone : judged->test_tones) shares.test_tones.emplace_back(tone.freq_hz, tone.amplitude_g);
    for (const auto& psd : judged->test_psds) shares.test_psds.push_back(as_pairs(psd));
    return report(judged->field, judged->test, judged->comparison, judged->summary, &shares);
  }

  std::string write_phases_csv(const mission::MissionSpectra& spectra, const RunFiles& test) {
    if (options_.phases_csv.empty()) return {};
    return cli::write_file_atomically(options_.phases_csv, phase_shares_csv(spectra, test.files.fn_text, options_.units));
  }

  int compare_runs_given() {
    Expected<Judged> judged = judge_runs(options_.field_dir, options_.test_dir, judging(), told_.notes);
    if (!judged) return fail(judged.reason());
    return report(judged->field, judged->test, judged->comparison, judged->summary);
  }

  // The test against a mission: the mission file is read whole before any
  // run is, and refused with its file, line and key.
  int compare_mission() {
    const mission::MissionRead read = mission::read_mission_file(options_.mission_file);
    if (!read.mission) return fail(read.error);
    for (const std::string& warning : read.warnings) note("warning: " + warning);
    Expected<Judged> judged =
        judge_against_mission(*read.mission, options_.mission_file, options_.test_dir, judging(), told_.notes);
    if (!judged) return fail(judged.reason());
    const MissionField& field = *judged->mission;
    if (const std::string failure = write_phases_csv(field.spectra, judged->test); !failure.empty()) return fail(failure);
    const PhaseShares shares = phase_shares(field);
    const MissionReport page{mission_table(*read.mission, field), phases_table(*read.mission, field, options_.units),
                             judged->summary};
    return report(judged->field, judged->test, judged->comparison, judged->summary, &shares, &page);
  }

  // The report, with the page inline where this build draws.
  std::string write_report(const RunFiles& field, const RunFiles& test, const Comparison& c, const PhaseShares* shares,
                           const MissionReport* mission) {
    std::string no_picture;
    const std::vector<std::string> svgs =
        comparison_svgs(field, test, options_.requirement, c, no_picture, shares, options_.units);
    // The verdict stands without the pictures; their absence is named.
    if (!no_picture.empty()) note("the report holds no picture: " + no_picture);
    const std::string html =
        comparison_html(field, test, options_.requirement, c, svgs, no_picture, version_, options_.command_line, mission,
                        options_.units);
    return cli::write_file_atomically(options_.report_file, html);
  }

  // What every comparison shows: summary, table, CSV, drawing and report;
  // the exit status is the verdict's.
  int report(const RunFiles& field, const RunFiles& test, const Comparison& c, const std::string& summary,
             const PhaseShares* shares = nullptr, const MissionReport* mission = nullptr) {
    ShakerDemand shaker;
    if (shaker_) {
      shaker = shaker_demand(*shaker_, options_.payload_kg,
                             test_psds_.empty() ? std::vector<std::vector<spectrum::PsdBreakpoint>>{test.files.psd}
                                                : test_psds_);
      if (!shaker.exceeded.empty()) shaker.table += " Beyond the shaker: " + shaker.exceeded + "\n";
    }
    const std::string shaker_lines = shaker.table.empty() ? "" : "\n" + shaker.table;
    told_.output += cli::printable_lines(summary + shaker_lines + "\n" + table_text(c, options_.units));
    if (!options_.csv_file.empty()) {
      if (const std::string failure = cli::write_file_atomically(options_.csv_file, csv_text(c, options_.units)); !failure.empty()) {
        return fail(failure);
      }
    }
    if (!options_.drawing.empty()) {
      const std::string failure =
          draw_comparison(field, test, options_.requirement, c, options_.drawing, shares, options_.units);
      if (!failure.empty()) return fail(failure + "; nothing drawn");
      told_.output += "kolmaren-compare: wrote " + cli::printable(drawing_names(options_.drawing)) + "\n";
    }
    if (!options_.report_file.empty()) {
      if (const std::string failure = write_report(field, test, c, shares, mission); !failure.empty()) return fail(failure);
      told_.output += "kolmaren-compare: wrote " + cli::printable(options_.report_file) + "\n";
    }
    // A test beyond the shaker's ratings cannot be run on it, whatever it covers.
    if (!shaker.exceeded.empty()) {
      told_.error = "the test asks more than the shaker " + shaker_->name + " delivers: " + shaker.exceeded;
      return std::max(c.exit_status(), judge::EXIT_NOT_COVERED);
    }
    // A verdict that leaves out an exponent asked for covers only what was judged.
    return c.exit_status();
  }

  const Options& options_;
  std::string version_;
  ComparisonRun told_;
  std::optional<judge::Shaker> shaker_;  // --shaker's ratings
  std::vector<std::vector<spectrum::PsdBreakpoint>> test_psds_;  // a test file's phases' PSDs
};

}  // namespace

ComparisonRun run_comparison(const Options& options, const std::string& version) {
  return Comparing(options, version).run();
}

}  // namespace kolmaren::compare
