// kolmaren-accuracy: how far a run's response spectrum (vrs.txt) lies from
// the exact response of the same PSD and damping, per natural frequency.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "cli/options.h"
#include "cli/shared_options.h"
#include "results/text.h"
#include "spectrum/exact_response.h"
#include "spectrum/units.h"
#include "tools/accuracy/deviation.h"
#include "results/grid_accuracy.h"
#include "tools/accuracy/run_input.h"

namespace {

using namespace kolmaren::accuracy;
namespace results = kolmaren::results;
namespace cli = kolmaren::cli;
namespace spectrum = kolmaren::spectrum;

// The two exit codes; a command line that cannot be parsed shares 2 with a run that cannot be
// compared.
constexpr int EXIT_COMPARED = 0;
constexpr int EXIT_CANNOT_COMPARE = 2;  // also a wrong command line

constexpr const char* USAGE = "usage: kolmaren-accuracy [--summary] [--q Q] [--units g|si] [DIR]\n";

constexpr const char* HELP =
    "Compares the acceleration response spectrum of a kolmaren run (vrs.txt)\n"
    "with the exact response of the same PSD (a.psd, breakpoints joined on\n"
    "log-log axes) and the same damping, integrated without the 1 Hz grid,\n"
    "and prints the deviation per natural frequency in per cent.\n"
    "\n"
    "DIR is the directory the run was made in (default: the current one).\n"
    "\n"
    "  --summary   print only the natural-frequency ranges where the deviation\n"
    "              passes 1 %, 5 % and 10 %, and where the rule of thumb of\n"
    "              kolmaren-plot shades\n"
    "  --q Q       the Q the run was made with, where the files leave it\n"
    "              uncertain (vrs.out prints the damping with three decimals)\n"
    "  --units g|si  the responses in GRMS (default) or in m/s² RMS; the\n"
    "              deviations in per cent are the same\n"
    "  -h, --help  show this help\n"
    "  --version   show the version\n"
    "\n"
    "The run's files are read whole, as kolmaren-compare reads them: a file\n"
    "that is cut, damaged or at odds with the others is named with its line.\n"
    "\n"
    "Exit status: 0 compared, 2 the run cannot be compared or a wrong command\n"
    "line (the reason on standard error).\n";

// Deviation sizes the summary reports, in per cent.
constexpr double SUMMARY_PERCENTS[] = {1.0, 5.0, 10.0};

struct Options {
  std::string directory = ".";
  std::optional<double> q;
  bool summary = false;
  spectrum::UnitSystem units = spectrum::UnitSystem::g_inch;
  bool help = false;
  bool version = false;
};

constexpr const char* PROGRAM = "kolmaren-accuracy";

void complain(const std::string& message) { cli::tell(PROGRAM, message); }

// Kept as a named declaration so that given() can later ask the parsed line about the same flag.
const cli::OptionDeclaration SUMMARY = cli::flag("--summary");

// nullopt after a complaint when the command line is wrong.
std::optional<Options> parse_options(int argc, char** argv) {
  // Q also accepts the older "-q" spelling. The parser itself knows nothing of directories, which
  // arrive as operands.
  const cli::ParsedCommandLine parsed =
      cli::parse_command_line(argc, argv, {SUMMARY, cli::shared::Q.with_old_spellings({"-q"}), cli::shared::UNITS.declaration});
  if (!parsed.command_line) {
    complain(parsed.error);
    return std::nullopt;
  }
  const cli::CommandLine& line = *parsed.command_line;
  // Notes are printed but do not stop the run; only errors return nullopt.
  for (const std::string& note : line.notes) complain(note);
  Options options;
  options.help = line.help;
  options.version = line.version;
  options.summary = line.given(SUMMARY);
  // A Q or units value that is given but rejected ends the parse with the reason; when neither is
  // given, the defaults in Options stay.
  if (const kolmaren::Expected<void> q = cli::take_into(line, cli::shared::Q, options.q); !q) {
    complain(q.reason());
    return std::nullopt;
  }
  if (const kolmaren::Expected<void> units = cli::take_into(line, cli::shared::UNITS, options.units); !units) {
    complain(units.reason());
    return std::nullopt;
  }
  if (line.operands.size() > 1) {
    complain("one directory at a time");
    return std::nullopt;
  }
  if (!line.operands.empty()) options.directory = line.operands.front();
  return options;
}

void print_header(const RunInput& run, double q) {
  // Called only after read_run_input has reported no problem, and front() and back() rely on there
  // being breakpoints.
  const std::vector<spectrum::PsdBreakpoint>& b = run.breakpoints;
  std::printf("%s: PSD %g to %g Hz (%zu breakpoints), Q = %g, %zu natural frequencies\n",
              run.directory.c_str(), b.front().freq_hz, b.back().freq_hz, b.size(), q, run.rows.size());
}

// The response columns are as wide as their heading: "vrs.txt (GRMS)" or
// "vrs.txt (m/s² RMS)".
int response_width(spectrum::UnitSystem units) { return units == spectrum::UnitSystem::si ? 18 : 14; }

// `text` right-aligned in `width` columns of the terminal: a character of
// several bytes (the ² of m/s²) takes one.
std::string right_aligned(const std::string& text, int width) {
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). "vrs.txt (m/s² RMS)" is 19
  // bytes but 18 characters, the width response_width gives for si.
  const auto characters = std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
  // The max keeps a text longer than the width from producing a negative count of spaces; such a
  // text is printed whole.
  return std::string(static_cast<std::size_t>(std::max<long>(0, width - characters)), ' ') + text;
}

void print_rows(const std::vector<Deviation>& rows, const RunInput& run, double q, spectrum::UnitSystem units) {
  const std::string unit = std::string(" (") + spectrum::rms_acceleration_unit(units) + ")";
  const int width = response_width(units);
  // Both responses are scaled by the same factor, so the per cent column does not depend on the
  // units.
  const double factor = spectrum::acceleration_factor(units);
  std::printf("%12s %s %s %14s  %s\n", "fn (Hz)", right_aligned("vrs.txt" + unit, width).c_str(),
              right_aligned("exact" + unit, width).c_str(), "deviation (%)", "rule of thumb");
  for (const Deviation& row : rows) {
    // The same rule kolmaren-plot shades by, judged from Q and the first and last breakpoint
    // frequencies.
    const bool flagged =
        results::may_be_inaccurate(row.fn_hz, q, run.breakpoints.front().freq_hz, run.breakpoints.back().freq_hz);
    std::printf("%12.3f %*.5g %*.5g %14.2f  %s\n", row.fn_hz, width, row.response * factor, width,
                row.exact * factor, row.percent, flagged ? "may be off" : "");
  }
}

// The rows the rule of thumb flags, as ranges in the same style.
std::vector<FnRange> flagged_ranges(const std::vector<Deviation>& rows, const RunInput& run, double q) {
  std::vector<double> fn;
  std::vector<bool> flagged;
  for (const Deviation& row : rows) {
    fn.push_back(row.fn_hz);
    flagged.push_back(results::may_be_inaccurate(row.fn_hz, q, run.breakpoints.front().freq_hz,
                                        run.breakpoints.back().freq_hz));
  }
  return marked_ranges(fn, flagged);
}

void print_summary(const std::vector<Deviation>& rows, const RunInput& run, double q) {
  // One line for each size in SUMMARY_PERCENTS, in its order of 1, 5 and 10 %.
  for (double percent : SUMMARY_PERCENTS) {
    std::printf("deviation beyond %g %%: %s\n", percent, ranges_text(ranges_beyond(rows, percent)).c_str());
  }
  std::printf("shaded by the rule of thumb (may be off by more than %g %%): %s\n",
              results::FLAGGED_DEVIATION_PERCENT, ranges_text(flagged_ranges(rows, run, q)).c_str());
}

int accuracy(int argc, char** argv) {
  const std::optional<Options> options = parse_options(argc, argv);
  if (!options) {
    // After a complaint, the usage goes to standard error, and nothing goes to standard output.
    std::fputs(USAGE, stderr);
    return EXIT_CANNOT_COMPARE;
  }
  if (options->help) {
    // Help is checked before version, so a command line with both prints only the help.
    std::printf("%s\n%s", USAGE, HELP);
    return EXIT_COMPARED;
  }
  if (options->version) {
    std::fputs("kolmaren-accuracy " KOLMAREN_VERSION "\n", stdout);
    return EXIT_COMPARED;
  }
  const RunInput run = read_run_input(options->directory, options->q);
  // Notes come out even when the run then turns out to be unusable.
  for (const std::string& note : run.notes) complain(note);
  if (!run.problem.empty()) {
    complain(run.problem);
    return EXIT_CANNOT_COMPARE;
  }
  // The damping ratio is 1/(2Q): Q = 10 gives zeta = 0.05.
  const std::vector<Deviation> rows = deviations(LogLogPsd(run.breakpoints), 1.0 / (2.0 * run.q), run.rows);
  print_header(run, run.q);
  // The summary is printed in both modes; --summary only leaves out the table of rows.
  if (!options->summary) print_rows(rows, run, run.q, options->units);
  print_summary(rows, run, run.q);
  return EXIT_COMPARED;
}

}  // namespace

// Output that could not be written is a failure too (status 2).
int main(int argc, char** argv) { return cli::exit_status(PROGRAM, accuracy(argc, argv)); }
