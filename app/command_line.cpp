#include "app/command_line.h"

#include <cstdio>
#include <cstring>

#include "app/exit_status.h"

namespace kolmaren {

namespace {

constexpr int EXIT_USAGE = EXIT_STOPPED;

constexpr const char* USAGE = "usage: kolmaren [-h | --help | --version] < answers\n";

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
    "  -h, --help  show this help\n"
    "  --version   show the version\n"
    "\n";

}  // namespace

std::optional<int> answer_command_line(int argc, char** argv) {
  if (argc <= 1) return std::nullopt;
  const bool help = std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0;
  const bool version = std::strcmp(argv[1], "--version") == 0;
  if (argc == 2 && help) {
    std::fputs(USAGE, stdout);
    std::fputs(HELP, stdout);
    std::fputs(EXIT_STATUS_TEXT, stdout);
    return 0;
  }
  if (argc == 2 && version) {
    std::fputs("kolmaren " KOLMAREN_VERSION "\n", stdout);
    return 0;
  }
  const char* unexpected = help || version ? argv[2] : argv[1];
  std::fprintf(stderr, "kolmaren: unknown argument: %s\n", unexpected);
  std::fputs(USAGE, stderr);
  return EXIT_USAGE;
}

}  // namespace kolmaren
