// kolmaren-summary: one CSV row per kolmaren run directory, on standard
// output; what could not be read is named on standard error.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "cli/options.h"
#include "cli/shared_options.h"
#include "common/expected.h"
#include "summary/summary.h"

namespace {

constexpr const char* PROGRAM = "kolmaren-summary";
constexpr int EXIT_USAGE = 2;

// Its value is checked only in summary_options, by parse_positive_list; a list it refuses ends the
// program with the usage and status 2.
const kolmaren::cli::OptionDeclaration AT = kolmaren::cli::with_value("--at", "natural frequencies in Hz above 0, separated by commas (50,100,200)");
const kolmaren::cli::OptionDeclaration ENVELOPE = kolmaren::cli::flag("--envelope");
// Each of these flags adds one statistic row after the runs' rows; statistics_asked fixes their
// order.
const kolmaren::cli::OptionDeclaration P95_50 = kolmaren::cli::flag("--p95-50");
// The statistic --p95-50 names, as a mission file writes it.
constexpr const char* P95_50_TEXT = "p95/50";

constexpr const char* USAGE =
    "usage: kolmaren-summary [--at F1,F2,...] [--exponents B1,B2,...] [--envelope] [--p95-50]\n"
    "                        [--units g|si] RUN_DIR... > summary.csv\n"
    "       ls psds | sed 's|^|runs/|' | kolmaren-summary - > summary.csv\n";

constexpr const char* HELP =
    "One CSV row per kolmaren run directory: the overall acceleration (GRMS),\n"
    "velocity (inch/s RMS) and displacement (inch RMS), Q, the duration each\n"
    "fatigue file (b = 4, b = 6.4) was written for, the largest response and\n"
    "its natural frequency, the largest relative displacement, and the state\n"
    "of the run's files. A directory that cannot be read whole gets a row that\n"
    "says what is wrong, and the same line on standard error. A RUN_DIR of -\n"
    "reads the run directories from standard input, one a line, so a list of\n"
    "any length can be given (and a run that is missing gets its row).\n"
    "The largest extreme response R sqrt(2 ln(fn T)) and its natural frequency\n"
    "are given for every run whose duration the fatigue files tell.\n"
    "\n"
    "  --at F1,F2,...         the fatigue value of each exponent at these natural\n"
    "                         frequencies in Hz (read log-log between the run's\n"
    "                         rows), one column fatigue_bB_at_F_hz each\n"
    "  --exponents B1,B2,...  the exponents of those columns (default 4,6.4)\n"
    "  --envelope             a last row, envelope: the largest of every value\n"
    "                         across the readable runs\n"
    "  --p95-50               a last row, p95/50: the normal tolerance limit of\n"
    "                         95 % coverage at 50 % confidence on the values'\n"
    "                         levels in dB (20 log10 for amplitudes, (20 / b)\n"
    "                         log10 for fatigue values), as a mission combines\n"
    "                         measurements; it needs two readable runs\n"
    "  --units g|si           G, inch/s and inch (default), or m/s², m/s and mm;\n"
    "                         the column names say which, fatigue values go as\n"
    "                         the acceleration to the power b\n"
    "  -h, --help  show this help\n"
    "  --version   show the version\n"
    "\n"
    "Exit status:\n"
    "  0  every run directory was read whole\n"
    "  1  some rows are damaged, or a run had files left out (named on\n"
    "     standard error)\n"
    "  2  no run directory could be read, the list on standard input was\n"
    "     refused (a line longer than 4096 bytes, a NUL byte, more than\n"
    "     100000 runs), or the command line was wrong\n";

// Every message to standard error goes through here, so each carries the program's name.
void tell(const std::string& message) { kolmaren::cli::tell(PROGRAM, message); }

// The options beyond the run directories, or the refusal of one.
kolmaren::Expected<kolmaren::summary::SummaryOptions> summary_options(const kolmaren::cli::CommandLine& line) {
  // Starts from the SummaryOptions defaults (no --at frequencies, exponents 4 and 6.4, G and
  // inch); each option below replaces only its own field, and the first refusal, in the order
  // --at, --exponents, --units, is the one reported.
  kolmaren::summary::SummaryOptions options;
  if (const std::optional<std::string> at = line.value(AT)) {
    const std::optional<std::vector<double>> list = kolmaren::cli::parse_positive_list(*at);
    if (!list) return kolmaren::unexpected(kolmaren::cli::refusal(AT, *at));
    options.at_hz = *list;
  }
  if (kolmaren::Expected<void> b = kolmaren::cli::take_into(line, kolmaren::cli::shared::EXPONENTS, options.exponents);
      !b) {
    return kolmaren::unexpected(b.reason());
  }
  if (kolmaren::Expected<void> u = kolmaren::cli::take_into(line, kolmaren::cli::shared::UNITS, options.units); !u) {
    return kolmaren::unexpected(u.reason());
  }
  return options;
}

// The statistics asked for, in the order of their rows.
std::vector<kolmaren::mission::Statistic> statistics_asked(const kolmaren::cli::CommandLine& line) {
  std::vector<kolmaren::mission::Statistic> statistics;
  // Envelope comes before p95/50 whatever order the command line gives; the dereferences rely on
  // parse_statistic accepting these two texts.
  if (line.given(ENVELOPE)) statistics.push_back(*kolmaren::mission::parse_statistic("max"));
  if (line.given(P95_50)) statistics.push_back(*kolmaren::mission::parse_statistic(P95_50_TEXT));
  for (auto& statistic : statistics) {
    // The statistic parsed from "max" is renamed so that its row's run column and state read
    // "envelope", as the help names it.
    if (statistic.kind == kolmaren::mission::Statistic::Kind::envelope) statistic.text = "envelope";
  }
  return statistics;
}

}  // namespace

int main(int argc, char** argv) {
  const kolmaren::cli::ParsedCommandLine parsed = kolmaren::cli::parse_command_line(
      argc, argv, {AT, kolmaren::cli::shared::EXPONENTS.declaration, ENVELOPE, P95_50,
                         kolmaren::cli::shared::UNITS.declaration});
  // A command line the parser refuses writes no CSV at all: only the reason and the usage on
  // standard error, and status 2.
  if (!parsed.command_line) {
    tell(parsed.error);
    std::fputs(USAGE, stderr);
    return EXIT_USAGE;
  }
  const kolmaren::cli::CommandLine& line = *parsed.command_line;
  // Checked before --help, so a line with both prints only the version.
  if (line.version) {
    std::fputs("kolmaren-summary " KOLMAREN_VERSION "\n", stdout);
    return 0;
  }
  if (line.help) {
    std::fputs(USAGE, stdout);
    std::fputs(HELP, stdout);
    return 0;
  }
  // Refused before the header is written, so standard output stays empty.
  if (line.operands.empty()) {
    tell("no run directory given");
    std::fputs(USAGE, stderr);
    return EXIT_USAGE;
  }
  // The option values are checked only now, after --version, --help and the operands, so those
  // still answer with a bad --at.
  const kolmaren::Expected<kolmaren::summary::SummaryOptions> options = summary_options(line);
  if (!options) {
    tell(options.reason());
    std::fputs(USAGE, stderr);
    return EXIT_USAGE;
  }
  const std::vector<kolmaren::mission::Statistic> statistics = statistics_asked(line);
  std::vector<kolmaren::summary::SummaryRow> rows;
  // The values the statistic rows combine, of the readable runs only.
  std::vector<std::vector<std::optional<double>>> levels;
  // The header goes out before any run is read, so its fatigue columns follow the options even
  // when every run turns out damaged.
  std::fputs(kolmaren::summary::csv_header(*options).c_str(), stdout);
  // Each run's line is printed as soon as it is read; its levels are kept only when a statistic
  // row will need them, and a damaged run or one with notes is also told on standard error.
  const auto summarise = [&](const std::string& directory) {
    const kolmaren::summary::SummaryRow row = kolmaren::summary::summarise_run(directory, *options);
    if (row.readable && !statistics.empty()) levels.push_back(kolmaren::summary::level_values(row));
    if (!row.readable || row.has_notes) tell(row.state);
    std::fputs(kolmaren::summary::csv_line(row).c_str(), stdout);
    // Only what the exit status needs is kept: a long list stays small.
    kolmaren::summary::SummaryRow kept;
    kept.readable = row.readable;
    kept.has_notes = row.has_notes;
    rows.push_back(kept);
  };
  bool list_refused = false;
  for (const std::string& operand : line.operands) {
    // Any other operand is a run directory; "-" may stand among them, and its runs take its place
    // in the output order.
    if (operand != "-") {
      summarise(operand);
      continue;
    }
    // Each "-" opens its own RunList, so the line numbers of its refusals count from that list's
    // first line.
    kolmaren::summary::RunList list(stdin, "standard input");
    while (const std::optional<std::string> directory = list.next()) summarise(*directory);
    // A refused list stops only that list: the runs read before it keep their rows, later operands
    // are still summarised, and the status becomes 2.
    if (!list.error().empty()) {
      tell(list.error());
      list_refused = true;
    }
  }
  // The statistic rows come after every run and are not added to rows, so they never change the
  // exit status.
  for (const kolmaren::mission::Statistic& statistic : statistics) {
    const kolmaren::summary::SummaryRow row = kolmaren::summary::statistic_row(levels, *options, statistic);
    std::fputs(kolmaren::summary::csv_line(row).c_str(), stdout);
  }
  // A list not read to its end leaves runs unsummarised: the CSV is not the
  // campaign's.
  const int status = list_refused ? EXIT_USAGE : kolmaren::summary::summary_status(rows);
  return kolmaren::cli::exit_status(PROGRAM, status);
}
