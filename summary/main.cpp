// kolmaren-summary: one CSV row per kolmaren run directory, on standard
// output; what could not be read is named on standard error.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/messages.h"
#include "cli/options.h"
#include "summary/summary.h"

namespace {

constexpr const char* PROGRAM = "kolmaren-summary";
constexpr int EXIT_USAGE = 2;

constexpr const char* USAGE =
    "usage: kolmaren-summary RUN_DIR... > summary.csv\n"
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
    "\n"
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

void tell(const std::string& message) { kolmaren::cli::tell(PROGRAM, message); }

}  // namespace

int main(int argc, char** argv) {
  const kolmaren::cli::ParsedCommandLine parsed = kolmaren::cli::parse_command_line(argc, argv, {});
  if (!parsed.command_line) {
    tell(parsed.error);
    std::fputs(USAGE, stderr);
    return EXIT_USAGE;
  }
  const kolmaren::cli::CommandLine& line = *parsed.command_line;
  if (line.version) {
    std::fputs("kolmaren-summary " KOLMAREN_VERSION "\n", stdout);
    return 0;
  }
  if (line.help) {
    std::fputs(USAGE, stdout);
    std::fputs(HELP, stdout);
    return 0;
  }
  if (line.operands.empty()) {
    tell("no run directory given");
    std::fputs(USAGE, stderr);
    return EXIT_USAGE;
  }
  std::vector<kolmaren::summary::SummaryRow> rows;
  std::fputs(kolmaren::summary::csv_header().c_str(), stdout);
  const auto summarise = [&rows](const std::string& directory) {
    const kolmaren::summary::SummaryRow row = kolmaren::summary::summarise_run(directory);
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
    if (operand != "-") {
      summarise(operand);
      continue;
    }
    kolmaren::summary::RunList list(stdin, "standard input");
    while (const std::optional<std::string> directory = list.next()) summarise(*directory);
    if (!list.error().empty()) {
      tell(list.error());
      list_refused = true;
    }
  }
  // A list not read to its end leaves runs unsummarised: the CSV is not the
  // campaign's.
  const int status = list_refused ? EXIT_USAGE : kolmaren::summary::summary_status(rows);
  return kolmaren::cli::exit_status(PROGRAM, status);
}
