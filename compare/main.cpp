// kolmaren-compare: does a test cover a field environment? Compares the
// result files of two kolmaren runs natural frequency by natural frequency.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "cli/output_file.h"

#include "compare/drawing.h"
#include "compare/html.h"
#include "compare/margins.h"
#include "compare/mission_field.h"
#include "compare/options.h"
#include "compare/phase_shares.h"
#include "compare/report.h"
#include "compare/run.h"
#include "mission/environments.h"
#include "mission/mission_file.h"
#include "page/html_report.h"
#include "results/run_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace kolmaren::compare;

using kolmaren::judge::EXIT_COVERED;
constexpr int EXIT_CANNOT_COMPARE = kolmaren::judge::EXIT_CANNOT_JUDGE;  // also a wrong command line

constexpr const char* USAGE =
    "usage: kolmaren-compare FIELD_DIR TEST_DIR [options]\n"
    "       kolmaren-compare --mission FILE TEST_DIR [options]\n";

constexpr const char* HELP =
    "Compares two kolmaren runs, each made in its own directory: a field\n"
    "environment (FIELD_DIR) and a test meant to cover it (TEST_DIR). Reads\n"
    "vrs.txt, vrs.out and the fatigue files random_Q*_b*.txt of both, and gives\n"
    "at every natural frequency the margin of the test over the field:\n"
    "  VRS      20 log10(R_test / R_field) dB\n"
    "  ERS      the same for the extreme response R sqrt(2 ln(fn T)), the\n"
    "           most probable largest of fn T Rayleigh-distributed peaks\n"
    "  fatigue  (20 / b) log10(D_test / D_field) dB for each exponent b in both\n"
    "The spectra judged are computed exactly from each run's a.psd, its Q and\n"
    "its duration T, which is inferred from its fatigue files; the files of a\n"
    "run must be whole and agree with one another, or the run is refused. A\n"
    "fatigue file named for a Q the damping rules out is left out with a note\n"
    "on stderr; fatigue files of two durations (unless --field-duration or\n"
    "--test-duration gives it) or two Qs refuse the run. With --as-printed,\n"
    "rows where either run's response may be off by more than 2 % (the 1 Hz\n"
    "grid sum, by its rule of thumb from Q and the first and last\n"
    "breakpoints) are marked 'grid'.\n"
    "\n"
    "  --margin DB            margin every metric must reach (default 0; -100 to 100)\n"
    "  --life-factor L        the test must do L field lives: adds (20/b) log10 L dB\n"
    "                         to the fatigue requirement (default 1; 0.001 to 1000)\n"
    "  --band LO:HI           judge only natural frequencies from LO to HI Hz (LO\n"
    "                         above 0)\n"
    "  --overtest DB          flag rows where the test's ERS exceeds the field's by\n"
    "                         more than DB (default 6; -100 to 100)\n"
    "  --exponents LIST       fatigue exponents judged, e.g. 4,6.4,8 (default: every\n"
    "                         exponent either run has a fatigue file for; at most\n"
    "                         16, each at most 30)\n"
    "  --as-printed           judge the values the runs' files print (the 1 Hz grid\n"
    "                         sum) instead of the exact spectra, on the exponents\n"
    "                         both runs have files for; a row whose margin the\n"
    "                         grid's error bound could undo never confirms COVERED\n"
    "  --q Q                  Q of both runs, where their files leave it open (1 to\n"
    "                         200)\n"
    "  --field-duration S     duration of the field run in s, instead of inferred\n"
    "  --test-duration S      duration of the test run in s, instead of inferred\n"
    "                         (fatigue values are scaled to a duration given)\n"
    "  --mission FILE         the field is a mission (a TOML file of phases, see the\n"
    "                         README): its damage summed over the phases, its\n"
    "                         response and extreme response enveloped, at its Q\n"
    "                         and exponents; TEST_DIR is judged at that Q\n"
    "  --phases-csv FILE      with --mission: every phase's share of the damage at\n"
    "                         every row (fn_hz, phase, response_grms, extreme_g,\n"
    "                         damage_share_b4, ...)\n"
    "  --csv FILE             also write the table to FILE with the columns\n"
    "                         fn_hz, field_vrs_grms, test_vrs_grms, vrs_margin_db,\n"
    "                         field_ers_g, test_ers_g, ers_margin_db, then for each\n"
    "                         exponent judged damage_ratio_b4, fatigue_margin_b4_db\n"
    "                         (b6p4 for 6.4, b8 for 8, ...), then judged, meets,\n"
    "                         overtest, grid_doubt\n"
    "  --report FILE          also write a report, one self-contained HTML file\n"
    "                         (question, verdict, inputs, summary, the page inline,\n"
    "                         version and command line), printable on A4 and Letter\n"
    "  -o NAME                draw NAME.svg and NAME.png (a NAME ending in .svg or\n"
    "                         .png: that file only)\n"
    "  -h, --help             show this help\n"
    "  --version              show the version\n"
    "\n"
    "Exit status: 0 covered, 1 not covered (or, with --as-printed, not confirmed,\n"
    "or an exponent asked for left out), 2 the runs cannot be compared (a\n"
    "missing or malformed file, different Q or natural frequencies, a wrong\n"
    "command line, an output that cannot be written); the reason goes to stderr.\n";

#ifndef KOLMAREN_VERSION
#define KOLMAREN_VERSION "unknown"
#endif

constexpr const char* PROGRAM = "kolmaren-compare";

void complain(const std::string& message) { kolmaren::cli::tell(PROGRAM, message); }

// Every path this comparison reads: the test run's directory and files,
// and the field run's or the mission's (its phases' files and runs).
std::vector<fs::path> comparison_inputs(const Options& options) {
  std::vector<fs::path> inputs;
  const auto add_run = [&inputs](const std::string& directory) {
    inputs.emplace_back(directory);
    const std::vector<fs::path> files = kolmaren::results::run_input_files(directory);
    inputs.insert(inputs.end(), files.begin(), files.end());
  };
  add_run(options.test_dir);
  if (options.mission_file.empty()) {
    add_run(options.field_dir);
  } else {
    const std::vector<fs::path> mission = kolmaren::mission::mission_inputs(options.mission_file);
    inputs.insert(inputs.end(), mission.begin(), mission.end());
  }
  return inputs;
}

// Why the outputs cannot be written where asked, told before any work: none
// may replace an input, be anything but a regular file or a new name, or
// share its place with another.
std::string outputs_problem(const Options& options) {
  using kolmaren::cli::OutputKind;
  std::vector<kolmaren::cli::Output> outputs;
  for (const auto& [path, option] : {std::pair{&options.csv_file, "--csv"}, std::pair{&options.phases_csv, "--phases-csv"},
                                     std::pair{&options.report_file, "--report"}}) {
    if (!path->empty()) outputs.push_back({*path, OutputKind::file, option});
  }
  if (!options.drawing.empty()) {
    for (const std::string& picture : drawing_files(options.drawing)) outputs.push_back({picture, OutputKind::file, "-o"});
  }
  return kolmaren::cli::check_outputs(outputs, comparison_inputs(options));
}

// The report, with the page inline where this build draws.
std::string write_report(const Options& options, const RunFiles& field, const RunFiles& test, const Comparison& c,
                         const PhaseShares* shares) {
  std::string no_picture;
  const std::vector<std::string> svgs = comparison_svgs(field, test, options.requirement, c, no_picture, shares);
  // The verdict stands without the pictures; their absence is named.
  if (!no_picture.empty()) complain("the report holds no picture: " + no_picture);
  const std::string html = comparison_html(field, test, options.requirement, c, svgs, no_picture,
                                           std::string(PROGRAM) + " " + KOLMAREN_VERSION, options.command_line);
  return kolmaren::cli::write_file_atomically(options.report_file, html);
}

kolmaren::results::LoadOptions load_options(const Options& options, std::optional<double> duration,
                                            const char* duration_option) {
  kolmaren::results::LoadOptions load;
  load.q = options.q;
  load.duration_s = duration;
  load.duration_option = duration_option;
  // Printed values are judged as they stand; the exact spectra need Q.
  load.q_required = !options.spectra.as_printed;
  return load;
}

// Writes what every comparison shows: summary, table, CSV and drawing; the
// exit status is the verdict's.
int report(const Options& options, const RunFiles& field, const RunFiles& test, const Comparison& c,
           const std::string& summary, const PhaseShares* shares = nullptr) {
  const std::string text = summary + "\n" + table_text(c);
  std::fputs(kolmaren::cli::printable_lines(text).c_str(), stdout);
  if (!options.csv_file.empty()) {
    if (const std::string failure = kolmaren::cli::write_file_atomically(options.csv_file, csv_text(c)); !failure.empty())
      return complain(failure), EXIT_CANNOT_COMPARE;
  }
  if (!options.drawing.empty()) {
    const std::string failure = draw_comparison(field, test, options.requirement, c, options.drawing, shares);
    if (!failure.empty()) return complain(failure + "; nothing drawn"), EXIT_CANNOT_COMPARE;
    std::printf("kolmaren-compare: wrote %s\n", kolmaren::cli::printable(drawing_names(options.drawing)).c_str());
  }
  if (!options.report_file.empty()) {
    if (const std::string failure = write_report(options, field, test, c, shares); !failure.empty()) {
      return complain(failure), EXIT_CANNOT_COMPARE;
    }
    std::printf("kolmaren-compare: wrote %s\n", kolmaren::cli::printable(options.report_file).c_str());
  }
  // A verdict that leaves out an exponent asked for covers only what was judged.
  return c.exit_status();
}

// The test against a mission: the mission file is read whole before any
// run is, and refused with its file, line and key.
// Every phase's share of the mission's damage at every row, for its page.
PhaseShares phase_shares(const kolmaren::mission::MissionSpectra& mission) {
  PhaseShares shares;
  shares.fn_hz = mission.total.fn_hz;
  for (const auto& phase : mission.phases) {
    shares.phases.push_back(phase.name);
    std::vector<std::pair<double, double>>& psd = shares.psd.emplace_back();
    for (const auto& point : phase.exposure.psd) psd.emplace_back(point.freq_hz, point.level);
  }
  for (std::size_t e = 0; e < mission.total.fatigue.size(); ++e) {
    char exponent[32];
    std::snprintf(exponent, sizeof exponent, "%g", mission.total.fatigue[e].exponent);
    shares.exponents.push_back(exponent);
    std::vector<std::vector<double>> per_phase(mission.phases.size());
    for (std::size_t p = 0; p < mission.phases.size(); ++p) {
      for (std::size_t r = 0; r < shares.fn_hz.size(); ++r) {
        per_phase[p].push_back(kolmaren::mission::damage_share(mission, p, e, r));
      }
    }
    shares.share.push_back(std::move(per_phase));
  }
  return shares;
}

int compare_mission(const Options& options) {
  const kolmaren::mission::MissionRead read = kolmaren::mission::read_mission_file(options.mission_file);
  if (!read.mission) return complain(read.error), EXIT_CANNOT_COMPARE;
  for (const std::string& warning : read.warnings) complain("warning: " + warning);
  const kolmaren::mission::Mission& mission = *read.mission;
  kolmaren::results::LoadOptions load;
  load.q = mission.q;
  load.q_option = "the q of " + options.mission_file;
  load.duration_s = options.test_duration;
  load.duration_option = "--test-duration";
  LoadedRun test = load_run(options.test_dir, load);
  if (!test.run) return complain(test.error), EXIT_CANNOT_COMPARE;
  for (const std::string& note : test.run->files.notes) complain(note);
  LoadedMissionField loaded = mission_field(mission, *test.run, options.spectra.exponents);
  for (const std::string& note : loaded.notes) complain(note);
  if (!loaded.field) return complain(loaded.error), EXIT_CANNOT_COMPARE;
  MissionField& field = *loaded.field;
  // A record's spectra stop at a tenth of its sample rate: the rows the
  // test holds beyond the mission's are named, and needed where the band is.
  CommonRows common = keep_common_rows(field.field, *test.run, options.requirement.band_low_hz,
                                       options.requirement.band_high_hz);
  // A record as the test: the mission, computed at its rows, may reach
  // higher, and the rows it holds beyond the record's are named the same way.
  if (common.notes.empty()) {
    common = rows_beyond(field.reach_hz, test.run->files.fn_hz.size(), options.mission_file, options.test_dir,
                         options.requirement.band_low_hz, options.requirement.band_high_hz);
  }
  for (const std::string& note : common.notes) complain(note);
  kolmaren::Expected<Comparison> outcome = compare_runs(field.field, *test.run, options.requirement);
  if (!outcome) return complain(outcome.reason()), EXIT_CANNOT_COMPARE;
  outcome->not_judged = common.needed;
  const Comparison& c = *outcome;
  if (!options.phases_csv.empty()) {
    const std::string shares = phase_shares_csv(field.spectra, test.run->files.fn_text);
    if (const std::string failure = kolmaren::cli::write_file_atomically(options.phases_csv, shares); !failure.empty())
      return complain(failure), EXIT_CANNOT_COMPARE;
  }
  const std::string summary = summary_text(mission_lines(mission, field), mission_spectra_line(field, *test.run), *test.run,
                                           options.requirement, c) +
                              "\n" + phase_shares_text(field, c);
  const PhaseShares shares = phase_shares(field.spectra);
  return report(options, field.field, *test.run, c, summary, &shares);
}

int compare(const Options& options) {
  if (const std::string problem = outputs_problem(options); !problem.empty()) {
    return complain(problem), EXIT_CANNOT_COMPARE;
  }
  if (!options.drawing.empty()) {
    if (const std::string problem = drawing_problem(options.drawing); !problem.empty()) {
      return complain(problem), EXIT_CANNOT_COMPARE;
    }
  }
  if (!options.mission_file.empty()) return compare_mission(options);
  LoadedRun field = load_run(options.field_dir, load_options(options, options.field_duration, "--field-duration"));
  if (!field.run) return complain(field.error), EXIT_CANNOT_COMPARE;
  LoadedRun test = load_run(options.test_dir, load_options(options, options.test_duration, "--test-duration"));
  if (!test.run) return complain(test.error), EXIT_CANNOT_COMPARE;
  for (const LoadedRun* run : {&field, &test}) {
    for (const std::string& note : run->run->files.notes) complain(note);
  }
  const JudgedSpectra judged = judged_spectra(*field.run, *test.run, options.spectra);
  if (!judged.error.empty()) return complain(judged.error), EXIT_CANNOT_COMPARE;
  for (const std::string& gap : judged.gaps) complain(gap);
  const CommonRows common = keep_common_rows(*field.run, *test.run, options.requirement.band_low_hz,
                                             options.requirement.band_high_hz);
  for (const std::string& note : common.notes) complain(note);
  kolmaren::Expected<Comparison> outcome = compare_runs(*field.run, *test.run, options.requirement);
  if (!outcome) return complain(outcome.reason()), EXIT_CANNOT_COMPARE;
  outcome->not_judged = judged.gaps;
  outcome->not_judged.insert(outcome->not_judged.end(), common.needed.begin(),
                                        common.needed.end());
  const NarrowBandCaveat caveat = narrow_band_caveat(*field.run, *test.run, options.requirement.band_low_hz,
                                                     options.requirement.band_high_hz);
  if (!caveat.note.empty()) complain(caveat.note);
  if (!caveat.unconfirmed.empty()) outcome->not_judged.push_back(caveat.unconfirmed);
  const Comparison& c = *outcome;
  if (c.short_of.empty() && !c.doubtful.empty()) {
    complain("covered as printed, but not confirmed: the 1 Hz grid's error bound could take a margin below the "
             "requirement at " + ranges_text(c.doubtful));
  }

  return report(options, *field.run, *test.run, c, summary_text(*field.run, *test.run, options.requirement, c));
}

int command(int argc, char** argv) {
  const ParsedOptions parsed = parse_options(argc, argv);
  if (!parsed.options) {
    complain(parsed.error);
    std::fputs(USAGE, stderr);
    return EXIT_CANNOT_COMPARE;
  }
  if (parsed.options->help) {
    std::fputs(USAGE, stdout);
    std::fputs("\n", stdout);
    std::fputs(HELP, stdout);
    return EXIT_COVERED;
  }
  if (parsed.options->version) {
    std::printf("kolmaren-compare %s\n", KOLMAREN_VERSION);
    return EXIT_COVERED;
  }
  Options options = *parsed.options;
  options.command_line = kolmaren::page::command_line_text(argc, argv);
  return compare(options);
}

}  // namespace

// Output that could not be written is a failure too (status 2).
int main(int argc, char** argv) { return kolmaren::cli::exit_status(PROGRAM, command(argc, argv)); }
