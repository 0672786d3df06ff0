// kolmaren-record: response spectra measured from acceleration records.
#include <cstdio>
#include <string>

#include "cli/messages.h"

#include "record/options.h"
#include "record/record_run.h"

#ifndef KOLMAREN_VERSION
#define KOLMAREN_VERSION "unknown"
#endif

int main(int argc, char** argv) {
  using namespace kolmaren::record;
  const ParsedOptions parsed = parse_options(argc, argv);
  constexpr const char* PROGRAM = "kolmaren-record";
  if (parsed.help) {
    kolmaren::cli::print(std::string(USAGE) + "\n" + HELP);
    return kolmaren::cli::exit_status(PROGRAM, EXIT_CLEAN);
  }
  if (parsed.version) {
    kolmaren::cli::print(std::string(PROGRAM) + " " + KOLMAREN_VERSION + "\n");
    return kolmaren::cli::exit_status(PROGRAM, EXIT_CLEAN);
  }
  if (!parsed.options) {
    kolmaren::cli::tell(PROGRAM, parsed.error);
    std::fputs(USAGE, stderr);
    return kolmaren::cli::exit_status(PROGRAM, EXIT_STOPPED);
  }
  for (const std::string& note : parsed.notes) kolmaren::cli::tell(PROGRAM, note);
  Messages messages;
  const int status = run_record(*parsed.options, messages, stdout);
  return kolmaren::cli::exit_status(PROGRAM, status);
}
