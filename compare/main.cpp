// kolmaren-compare: does a test cover a field environment? Compares the
// result files of two kolmaren runs natural frequency by natural frequency.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "compare/comparison.h"
#include "compare/options.h"
#include "page/html_report.h"

namespace {

using namespace kolmaren::compare;

using kolmaren::judge::EXIT_COVERED;
// Aliases the judge's status for runs that cannot be judged, so a malformed command line and
// unjudgeable runs exit alike; the help text gives that status as 2.
constexpr int EXIT_CANNOT_COMPARE = kolmaren::judge::EXIT_CANNOT_JUDGE;  // also a wrong command line

// Three forms: two run directories, a mission file against a test directory, or a phase file given
// with --test against a mission or one field directory. It goes to stderr after a parse error and
// to stdout ahead of the help.
constexpr const char* USAGE =
    "usage: kolmaren-compare FIELD_DIR TEST_DIR [options]\n"
    "       kolmaren-compare --mission FILE TEST_DIR [options]\n"
    "       kolmaren-compare [--mission FILE | FIELD_DIR] --test TEST.toml [options]\n";

// Text only: nothing here checks the defaults, ranges or exit statuses it states, so an option
// changed where it is parsed or judged must be changed here by hand.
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
    "  --level NAME           qualification, protoflight or acceptance: the margin\n"
    "                         of that test level (NASA-STD-7001A); --margin given\n"
    "                         beside it takes its place\n"
    "  --life-factor L        the test must do L field lives: adds (20/b) log10 L dB\n"
    "                         to the fatigue requirement (default 1; 0.001 to 1000)\n"
    "  --band LO:HI           judge only natural frequencies from LO to HI Hz (LO\n"
    "                         above 0)\n"
    "  --overtest DB          flag rows where the test's ERS exceeds the field's by\n"
    "                         more than DB (default 6; -100 to 100)\n"
    "  --shaker FILE          a shaker's ratings (TOML: force_n, stroke_mm,\n"
    "                         velocity_m_s, acceleration_g, moving_mass_kg): the\n"
    "                         test PSD's RMS force, six-sigma stroke and three-sigma\n"
    "                         velocity and acceleration against each; a rating\n"
    "                         exceeded is named, status 1\n"
    "  --payload KG           item and fixture on the shaker's armature (default 0)\n"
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
    "  --field-kurtosis K     the field run is non-Gaussian of kurtosis K (3 to 20):\n"
    "                         its fatigue values and extreme response by the\n"
    "                         amplitude-modulated model (see the README)\n"
    "  --test-duration S      duration of the test run in s, instead of inferred\n"
    "                         (fatigue values are scaled to a duration given)\n"
    "  --mission FILE         the field is a mission (a TOML file of phases, see the\n"
    "                         README): its damage summed over the phases, its\n"
    "                         response and extreme response enveloped, at its Q\n"
    "                         and exponents; TEST_DIR is judged at that Q\n"
    "  --test TEST.toml       the test is a file of phases (the mission file's form:\n"
    "                         random, sine, sweep, sine-on-random), combined as a\n"
    "                         mission's, judged against --mission FILE or the\n"
    "                         one FIELD_DIR at the test file's Q\n"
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
    "  --units g|si           show responses in GRMS and G, PSDs in G²/Hz (default),\n"
    "                         or in m/s² RMS, m/s² and (m/s²)²/Hz: the summary, the\n"
    "                         table, the CSV columns (field_vrs_m_per_s2_rms,\n"
    "                         field_ers_m_per_s2, ...), the pictures and the report;\n"
    "                         margins in dB either way; the runs' files are read in G\n"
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
// Used when the build does not define the version; both --version and the program string passed to
// run_comparison then read "unknown".
#define KOLMAREN_VERSION "unknown"
#endif

// Prefixes every message complain sends and names the program to cli::exit_status.
constexpr const char* PROGRAM = "kolmaren-compare";

// Every note and error, from parsing or from the comparison, reaches stderr through this one call,
// with the program's name.
void complain(const std::string& message) { kolmaren::cli::tell(PROGRAM, message); }

// Parses the command line, answers help or version without reading any run, otherwise runs the
// comparison and passes its status on. Notes go to stderr before the output goes to stdout, and
// the error comes last.
int command(int argc, char** argv) {
  const ParsedOptions parsed = parse_options(argc, argv);
  // A failed parse has no options. Its error and the usage go to stderr, and it returns the same
  // status as runs that cannot be compared.
  if (!parsed.options) {
    complain(parsed.error);
    std::fputs(USAGE, stderr);
    return EXIT_CANNOT_COMPARE;
  }
  // Help and version are checked before anything is read. Both exit with the covered status, since
  // nothing is judged.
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
  // Copied from the const parse result so the command line can be filled in; the report shows how
  // the program was invoked.
  Options options = *parsed.options;
  options.command_line = kolmaren::page::command_line_text(argc, argv);
  // The second argument is "kolmaren-compare" and the version joined by a space, as --version
  // prints it.
  const ComparisonRun run = run_comparison(options, std::string(PROGRAM) + " " + KOLMAREN_VERSION);
  // Notes are printed even when the run then fails, in the order run_comparison gathered them.
  for (const std::string& note : run.notes) complain(note);
  // The output is written whether or not an error follows, so whatever the run produced before
  // failing still reaches stdout.
  std::fputs(run.output.c_str(), stdout);
  if (!run.error.empty()) complain(run.error);
  // The run's own status, which main passes through cli::exit_status.
  return run.status;
}

}  // namespace

// Output that could not be written is a failure too (status 2).
int main(int argc, char** argv) { return kolmaren::cli::exit_status(PROGRAM, command(argc, argv)); }
