/*
 * Turns the arguments into a CommandLineReading without printing anything. With no arguments it
 * asks for the dialogue. Otherwise the declared run options are parsed, and the result becomes a
 * reason for refusal, a text to show, or a set of run options. After a successful parse, the
 * parser's notes travel with every outcome, so that main can tell them before anything else. The
 * help text joins USAGE, HELP and the exit status text.
 */
#include "app/command_line.h"

#include <string>
#include <utility>
#include <vector>

#include "app/exit_status.h"
#include "cli/options.h"

namespace kolmaren {

namespace {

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
    "  --units g|si        si adds the overall acceleration, velocity and\n"
    "                      displacement in m/s², m/s and mm after the console\n"
    "                      text (velocity and displacement are kolmaren's inch\n"
    "                      values times 25.4 mm); the files stay in G and inch\n"
    "  -h, --help          show this help\n"
    "  --version           show the version\n"
    "\n";

}  // namespace

const char* command_line_usage() { return USAGE; }

CommandLineReading read_command_line(int argc, char** argv) {
  // With no arguments, both run and shown stay empty, which main takes as the dialogue on standard
  // input; the parser is never called, so there are no notes either.
  if (argc <= 1) return {{}, CommandLineAnswer{}};
  const std::vector<cli::OptionDeclaration> declared = run_options_declared();
  const cli::ParsedCommandLine parsed = cli::parse_command_line(argc, argv, declared);
  // A failed parse has no line to take notes from, so the reason goes back with an empty list of
  // notes.
  if (!parsed.command_line) return {{}, unexpected(parsed.error)};
  const cli::CommandLine& line = *parsed.command_line;
  // Every answer from here on carries the parser's notes along with it.
  const auto answered = [&](Expected<CommandLineAnswer> answer) {
    return CommandLineReading{line.notes, std::move(answer)};
  };
  if (line.help || line.version) {
    // argc counts the program name, so the flag alone gives 2; "kolmaren --help --version" gives 3
    // and is refused, naming --help because help is tested first.
    if (argc > 2) return answered(unexpected(std::string(line.help ? "--help" : "--version") + " comes alone"));
    // KOLMAREN_VERSION is joined to the literals at compile time, so it must expand to a string
    // literal.
    if (line.version) return answered(CommandLineAnswer{std::nullopt, "kolmaren " KOLMAREN_VERSION "\n"});
    return answered(CommandLineAnswer{std::nullopt, std::string(USAGE) + HELP + EXIT_STATUS_TEXT});
  }
  RunRequest request = read_run_options(line);
  if (!request.error.empty()) return answered(unexpected(request.error));
  // Neither options nor an error means no run option was named, and the first operand is then
  // reported as unknown.
  if (!request.options) return answered(unexpected("unknown argument: " + line.operands.front()));
  return answered(CommandLineAnswer{std::move(request.options), std::nullopt});
}

}  // namespace kolmaren
