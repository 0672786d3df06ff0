// kolmaren-tailor: a test profile from kolmaren runs of field
// environments, by fatigue damage equivalence.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "cli/output_file.h"
#include "page/html_report.h"
#include "mission/environments.h"
#include "results/run_directory.h"
#include "tailor/options.h"
#include "tailor/report.h"
#include "tailor/shock_test.h"
#include "tailor/tailor_run.h"

namespace {

using namespace kolmaren::tailor;

// Printed to standard error after a command line that does not parse, and to standard output ahead
// of HELP for --help.
constexpr const char* USAGE =
    "usage: kolmaren-tailor FIELD_DIR... --duration S [--margin DB] [--life-factor L]\n"
    "       kolmaren-tailor --mission FILE --duration S [--margin DB] [--life-factor L]\n"
    "       (--level NAME in place of --duration and --margin)\n"
    "       [--max-breakpoints N] [--band LO:HI] [--field-duration S] [--q Q]\n"
    "       [--overtest DB] [--exponents LIST] [--as-printed] [--out-dir DIR]\n"
    "       [--report FILE] [--keep-tones] [--shaker FILE [--payload KG]]\n"
    "       kolmaren-tailor --mission FILE --shock-test SHAPE [--margin DB]\n"
    "       [--life-factor L] [--band LO:HI] [--exponents LIST] [--out-dir DIR]\n";

// Printed only for --help, after USAGE and a blank line.
constexpr const char* HELP =
    "Tailors a random-vibration test from field environments by fatigue damage\n"
    "equivalence. Each FIELD_DIR is a directory in which kolmaren was run on a\n"
    "field PSD; all must have the same Q and the same fatigue exponent(s). The\n"
    "test must reach, at every natural frequency within the band, the largest\n"
    "fatigue value of the fields in the test duration S; with several exponents,\n"
    "each of them.\n"
    "\n"
    "  --mission FILE        tailor for a mission (a TOML file of phases, see the\n"
    "                        README) instead of field runs: the test covers the\n"
    "                        phases' damage summed for every exponent and their\n"
    "                        response and extreme response enveloped\n"
    "  --duration S          test duration in seconds (required)\n"
    "  --margin DB           required fatigue margin as an equivalent PSD level (0;\n"
    "                        -100 to 100)\n"
    "  --life-factor L       multiplies the damage the test must do (1; 0.001 to\n"
    "                        1000)\n"
    "  --level NAME          qualification, protoflight or acceptance: the margin\n"
    "                        and the duration per axis of that test level\n"
    "                        (NASA-STD-7001A; the README's table); --margin and\n"
    "                        --duration given beside it take their place\n"
    "  --max-breakpoints N   breakpoints of the test profile, 2 to 50 (8)\n"
    "  --max-slope DB        the steepest slope of the profile in dB/octave, 1 to\n"
    "                        100 (24: a controller's 3 dB tolerance in an eighth\n"
    "                        of an octave)\n"
    "  --band LO:HI          the test's band in Hz, LO above 0 (the band of the\n"
    "                        fields' breakpoints)\n"
    "  --field-duration S    each field's duration, in place of the one inferred from\n"
    "                        its fatigue file; the fatigue values are scaled to it\n"
    "  --q Q                 Q of the test, where the fields' files leave it open (1\n"
    "                        to 200)\n"
    "  --overtest DB         the over-test limit (6; -100 to 100): the test's\n"
    "                        extreme response is kept within DB of the fields', at\n"
    "                        some cost in GRMS, and where the duration is too short\n"
    "                        for that, the shortest one that holds is named, status 1\n"
    "  --exponents LIST      the fatigue exponents tailored for, of kolmaren's 4 and\n"
    "                        6.4 (default: every exponent a field has a file for)\n"
    "  --as-printed          tailor to the fields' printed values instead of their\n"
    "                        exact spectra\n"
    "  --out-dir DIR         the test's kolmaren run directory (tailored); -o DIR\n"
    "                        is its old spelling\n"
    "  --units g|si          the summary's levels in G²/Hz and GRMS (default) or\n"
    "                        in (m/s²)²/Hz and m/s² RMS; the test's files stay in G\n"
    "  --report FILE         also write a report, one self-contained HTML file: the\n"
    "                        question and the verdict, the fields' and the test's\n"
    "                        breakpoints, durations, Q and exponents, the margin and\n"
    "                        life factor asked for, the summary as printed, the PSDs,\n"
    "                        response and fatigue spectra inline as pictures, the\n"
    "                        version and the command line\n"
    "  --shock-test SHAPE    instead of a random test, the classical pulse (half-sine,\n"
    "                        sawtooth or trapezoid) of least peak whose shock\n"
    "                        response spectrum covers the mission's shock phases'\n"
    "                        with the margin across the band, and the count of\n"
    "                        such shocks that does their damage times the life\n"
    "                        factor: writes DIR/shock.toml and prints its velocity\n"
    "                        change and displacement\n"
    "  --keep-tones          with --mission: a sine-on-random test, the mission's\n"
    "                        tones (enveloped over its phases, times the margin's\n"
    "                        amplitude factor) kept as tones over a random\n"
    "                        background tailored for the rest; writes DIR/test.toml\n"
    "                        beside DIR/test.psd, the test as kolmaren-compare --test\n"
    "                        takes it\n"
    "  --shaker FILE         a shaker's ratings (TOML: force_n, stroke_mm,\n"
    "                        velocity_m_s, acceleration_g, moving_mass_kg): the\n"
    "                        test's RMS force, six-sigma stroke, three-sigma\n"
    "                        velocity and acceleration against each; a limit\n"
    "                        exceeded is named, status 1\n"
    "  --payload KG          item and fixture on the armature (0)\n"
    "  -h, --help            show this help\n"
    "  --version             show the version\n"
    "\n"
    "Writes DIR/test.psd, the breakpoints in kolmaren's input file format, and the\n"
    "result files kolmaren writes for it (one fatigue file per exponent), so that\n"
    "kolmaren-compare FIELD_DIR DIR and kolmaren-plot FIELD_DIR DIR work on them.\n"
    "Prints the breakpoints with their slopes, the overall GRMS, the smallest\n"
    "fatigue margin and the largest extreme-response excess over the fields.\n"
    "\n"
    "Natural frequencies from LO to HI are judged; near the band edges the\n"
    "response of a band-limited test is lower than Miles' approximation gives,\n"
    "and the levels there rise to make up for it.\n"
    "\n"
    "Exit status: 0 when the test profile meets the requirement, 2 when none\n"
    "can be made (the reason on standard error) or the command line is wrong.\n";

// Prefixes every complaint and is passed to the exit-status wrapper in main; joined with
// KOLMAREN_VERSION, it also forms the version line in the report.
constexpr const char* PROGRAM = "kolmaren-tailor";

// Sends every message through cli::tell under the program's name, so all diagnostics share one
// form.
void complain(const std::string& message) { kolmaren::cli::tell(PROGRAM, message); }

// Every path the tailoring reads: the field runs' directories and files,
// or the mission's (its phases' files and runs).
std::vector<std::filesystem::path> tailoring_inputs(const Options& options) {
  // Order: each field directory followed by its run's input files, then the shaker file, then the
  // mission's files. An empty option string means the option was not given, and nothing is added
  // for it.
  std::vector<std::filesystem::path> inputs;
  for (const std::string& field : options.fields) {
    inputs.emplace_back(field);
    const std::vector<std::filesystem::path> files = kolmaren::results::run_input_files(field);
    inputs.insert(inputs.end(), files.begin(), files.end());
  }
  if (!options.shaker_file.empty()) inputs.emplace_back(options.shaker_file);
  if (!options.mission_file.empty()) {
    const std::vector<std::filesystem::path> mission = kolmaren::mission::mission_inputs(options.mission_file);
    inputs.insert(inputs.end(), mission.begin(), mission.end());
  }
  return inputs;
}

// Why the test's run directory or the report cannot be written where asked,
// before any work: neither may be, hold, lie inside or replace an input, nor
// share a place (the report not inside the test's run directory either).
std::string output_problem(const Options& options) {
  // The test's run directory is always checked; the report only when --report was given. Each
  // output carries the flag that named it, for the message. An empty result means no conflict.
  std::vector<kolmaren::cli::Output> outputs{{options.output, kolmaren::cli::OutputKind::directory, "--out-dir"}};
  if (!options.report_file.empty()) outputs.push_back({options.report_file, kolmaren::cli::OutputKind::file, "--report"});
  return kolmaren::cli::check_outputs(outputs, tailoring_inputs(options));
}

// The report of a tailoring that made a test, its pictures where this
// build draws; empty when written, else why not.
std::string write_report(const Options& options, const TailorOutcome& outcome, const std::string& command_line) {
  // A non-empty page.error means no figure could be built: no drawing is attempted and no
  // complaint is made here, since that reason reaches the HTML as no_picture.
  const TailorPage page = tailor_page(options);
  std::string no_picture = page.error;
  std::vector<std::string> svgs;
  if (no_picture.empty()) {
    // tailor_svgs sets no_picture when it fails, so a drawing failure is named both on standard
    // error and in the page.
    svgs = tailor_svgs(page.figure, no_picture);
    // The test stands without the pictures; their absence is named.
    if (!no_picture.empty()) complain("the report holds no picture: " + no_picture);
  }
  const std::string html = tailor_html(options, outcome.status, outcome.partly, outcome.summary, page, svgs, no_picture,
                                       std::string(PROGRAM) + " " + KOLMAREN_VERSION, command_line);
  // Returns the writer's message, which is empty on success; the caller treats any other text as
  // failure.
  return kolmaren::cli::write_file_atomically(options.report_file, html);
}

int tailor(int argc, char** argv) {
  // argv[0] is dropped, so the parser sees only the arguments.
  const ParsedOptions parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  // Parser notes are printed even when parsing then fails.
  for (const std::string& note : parsed.notes) complain(note);
  if (!parsed.options) {
    complain(parsed.error);
    std::fputs(USAGE, stderr);
    return EXIT_CANNOT;
  }
  const Options& options = *parsed.options;
  // --help is checked before --version, so it wins when both are given.
  if (options.help) {
    std::fputs(USAGE, stdout);
    std::fputs("\n", stdout);
    std::fputs(HELP, stdout);
    return EXIT_MET;
  }
  if (options.version) {
    std::fputs("kolmaren-tailor " KOLMAREN_VERSION "\n", stdout);
    return EXIT_MET;
  }
  // Checked before any tailoring or shock work, so a bad output path costs nothing and writes
  // nothing.
  if (const std::string problem = output_problem(options); !problem.empty()) {
    complain(problem);
    return EXIT_CANNOT;
  }
  // The shock-test path ends here: it writes no HTML report, and its status is returned unchanged.
  if (options.shock_test) {
    const ShockTestOutcome shock = tailor_shock_test(options);
    // Notes go to standard error and the summary to standard output. The summary is printed
    // whatever the status, so a partial result is still shown.
    if (!shock.notes.empty()) std::fputs(kolmaren::cli::printable_lines(shock.notes).c_str(), stderr);
    std::fputs(kolmaren::cli::printable_lines(shock.summary).c_str(), stdout);
    if (shock.status != EXIT_MET) complain(shock.error);
    return shock.status;
  }
  const TailorOutcome outcome = run_tailor(options);
  if (!outcome.notes.empty()) std::fputs(kolmaren::cli::printable_lines(outcome.notes).c_str(), stderr);
  std::fputs(kolmaren::cli::printable_lines(outcome.summary).c_str(), stdout);
  // A test that could not be made ends here with no report; its summary has already been printed
  // above.
  if (outcome.status == EXIT_CANNOT) {
    complain(outcome.error);
    return outcome.status;
  }
  // Other non-met statuses, such as a missed shaker limit or over-test bound, are named but still
  // get a report.
  if (outcome.status != EXIT_MET) complain(outcome.error);
  // no_test marks an outcome with nothing to report, even when no hard failure occurred.
  if (!options.report_file.empty() && !outcome.no_test) {
    const std::string failure = write_report(options, outcome, kolmaren::page::command_line_text(argc, argv));
    // A failed report write turns the run into status 2, even if the test met its requirement.
    if (!failure.empty()) return complain(failure), EXIT_CANNOT;
    std::printf("kolmaren-tailor: wrote %s\n", kolmaren::cli::printable(options.report_file).c_str());
  }
  return outcome.status;
}

}  // namespace

// Output that could not be written is a failure too (status 2).
int main(int argc, char** argv) { return kolmaren::cli::exit_status(PROGRAM, tailor(argc, argv)); }
