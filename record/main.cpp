// kolmaren-record: response spectra measured from acceleration records.
#include <cstdio>
#include <string>

#include "cli/messages.h"

#include "record/options.h"
#include "record/record_run.h"

namespace {
// Names the program in every message and in exit_status.
constexpr const char* PROGRAM = "kolmaren-record";
}  // namespace

#ifndef KOLMAREN_VERSION
// A build without KOLMAREN_VERSION reports "unknown" for --version and in options.program.
#define KOLMAREN_VERSION "unknown"
#endif

int main(int argc, char** argv) {
  using namespace kolmaren::record;
  const ParsedOptions parsed = parse_options(argc, argv);
  // Help is answered before version, and both before any parse error is reported.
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
  // A copy, so that program can carry the name and version into the run.
  Options options = *parsed.options;
  options.program = std::string(PROGRAM) + " " + KOLMAREN_VERSION;
  for (const std::string& note : parsed.notes) kolmaren::cli::tell(PROGRAM, note);
  // Each problem is told as it is found, beside the summary of its channel.
  Messages messages([](const std::string& problem) { kolmaren::cli::tell(PROGRAM, problem); });
  // run_record's Expected carries the exit status; when it fails, its reason is told and the exit
  // is EXIT_STOPPED.
  const kolmaren::Expected<int> status = run_record(options, messages, stdout);
  if (!status) kolmaren::cli::tell(PROGRAM, status.reason());
  return kolmaren::cli::exit_status(PROGRAM, status ? *status : EXIT_STOPPED);
}
