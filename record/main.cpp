// kolmaren-record: response spectra measured from acceleration records.
#include <cstdio>

#include "record/options.h"
#include "record/record_run.h"

#ifndef KOLMAREN_VERSION
#define KOLMAREN_VERSION "unknown"
#endif

int main(int argc, char** argv) {
  using namespace kolmaren::record;
  const ParsedOptions parsed = parse_options(argc, argv);
  if (parsed.help) {
    std::printf("%s\n%s", USAGE, HELP);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? EXIT_CLEAN : EXIT_STOPPED;
  }
  if (parsed.version) {
    std::printf("kolmaren-record %s\n", KOLMAREN_VERSION);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? EXIT_CLEAN : EXIT_STOPPED;
  }
  if (!parsed.options) {
    std::fprintf(stderr, "kolmaren-record: %s\n%s", parsed.error.c_str(), USAGE);
    return EXIT_STOPPED;
  }
  Messages messages;
  int status = run_record(*parsed.options, messages, stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "kolmaren-record: standard output could not be written\n");
    status = EXIT_STOPPED;
  }
  return status;
}
