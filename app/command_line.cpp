#include "app/command_line.h"

#include <cstdio>
#include <cstring>

#include "app/exit_status.h"
#include "cli/options.h"

namespace kolmaren {

namespace {

constexpr int EXIT_USAGE = EXIT_STOPPED;

constexpr const char* USAGE =
    "usage: kolmaren [-h | --help | --version] < answers\n"
    "       kolmaren --psd FILE --duration S --exponent 4|6.4 (--damping RATIO | --q Q)\n"
    "                [--out-dir DIR]\n";

constexpr const char* HELP =
    "Acceleration vibration response, relative displacement and fatigue response\n"
    "spectra of a single-degree-of-freedom system under a base-input acceleration\n"
    "PSD, for 264 natural frequencies from 5 to 9948 Hz.\n"
    "\n"
    "kolmaren asks its questions on the console and reads the answers from\n"
    "standard input, typed or from a file (kolmaren < answers.txt). It writes\n"
    "a.psd, vrs.in, a.int, vrs.txt, tsvrs.txt, rd_vrs.txt, random_Q*_b*.txt and\n"
    "vrs.out into the current directory.\n"
    "\n"
    "With the options every question is answered on the command line: nothing\n"
    "is asked, no key is waited for, and the console text and the files are\n"
    "those the same answers give (file entry of the PSD), written into DIR.\n"
    "\n"
    "  --psd FILE          the PSD: a file of frequency (Hz) and level (G^2/Hz) pairs\n"
    "  --duration S        duration of the vibration in seconds\n"
    "  --exponent 4|6.4    fatigue exponent\n"
    "  --damping RATIO     damping ratio (0.05 is Q 10), or\n"
    "  --q Q               amplification factor Q\n"
    "  --out-dir DIR       where the eight result files go, created if missing\n"
    "                      (default: the current directory)\n"
    "  -h, --help          show this help\n"
    "  --version           show the version\n"
    "\n";

}  // namespace

std::optional<int> answer_command_line(int argc, char** argv, std::optional<RunOptions>& run) {
  run.reset();
  if (argc <= 1) return std::nullopt;
  const std::vector<cli::OptionDeclaration> declared = run_options_declared();
  const cli::ParsedCommandLine parsed = cli::parse_command_line(argc, argv, declared);
  if (!parsed.command_line) {
    std::fprintf(stderr, "kolmaren: %s\n", parsed.error.c_str());
    std::fputs(USAGE, stderr);
    return EXIT_USAGE;
  }
  const cli::CommandLine& line = *parsed.command_line;
  for (const std::string& note : line.notes) std::fprintf(stderr, "kolmaren: %s\n", note.c_str());
  if (line.help || line.version) {
    if (argc > 2) {
      std::fprintf(stderr, "kolmaren: %s comes alone\n", line.help ? "--help" : "--version");
      std::fputs(USAGE, stderr);
      return EXIT_USAGE;
    }
    if (line.version) {
      std::fputs("kolmaren " KOLMAREN_VERSION "\n", stdout);
      return 0;
    }
    std::fputs(USAGE, stdout);
    std::fputs(HELP, stdout);
    std::fputs(EXIT_STATUS_TEXT, stdout);
    return 0;
  }
  RunRequest request = read_run_options(line);
  if (!request.error.empty()) {
    std::fprintf(stderr, "kolmaren: %s\n", request.error.c_str());
    std::fputs(USAGE, stderr);
    return EXIT_USAGE;
  }
  if (!request.options) {
    std::fprintf(stderr, "kolmaren: unknown argument: %s\n", line.operands.front().c_str());
    std::fputs(USAGE, stderr);
    return EXIT_USAGE;
  }
  run = std::move(request.options);
  return std::nullopt;
}

}  // namespace kolmaren
