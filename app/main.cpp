// kolmaren: acceleration vibration response, relative displacement and
// fatigue response spectra of a single-degree-of-freedom system under a
// base-input acceleration PSD.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include "app/command_line.h"
#include "app/console_report.h"
#include "app/exit_key.h"
#include "app/exit_status.h"
#include "app/option_run.h"
#include "app/run.h"
#include "cli/messages.h"

namespace {

constexpr const char* PROGRAM = "kolmaren";

// Stops and storage failures are told here, once, after everything else is
// written; the problems of the log have been told as they were found. The
// exit status follows app/exit_status.h.
int report(const kolmaren::RunResult& result, const kolmaren::OutputFiles& files,
           const kolmaren::ProblemLog& log, kolmaren::FileSink& out) {
  int status = log.any() ? kolmaren::EXIT_PROBLEMS : kolmaren::EXIT_CLEAN;
  // With the console redirected to a file, its text is data too: the
  // overall velocity and displacement are shown nowhere else.
  out.flush();
  if (out.error() != 0) {
    std::fprintf(stderr, "kolmaren: cannot write the console output: %s\n",
                 std::strerror(out.error()));
    status = kolmaren::EXIT_PROBLEMS;
  }
  if (result.outcome == kolmaren::RunOutcome::input_ended) {
    std::fprintf(stderr, "kolmaren: input ended before %s; no analysis was run\n",
                 result.unanswered);
    status = kolmaren::EXIT_STOPPED;
  }
  if (result.outcome == kolmaren::RunOutcome::no_input_file) {
    std::fprintf(stderr,
                 "kolmaren: %d input files in a row could not be opened; no analysis was run\n",
                 kolmaren::MAX_FAILED_ATTEMPTS);
    status = kolmaren::EXIT_STOPPED;
  }
  if (kolmaren::has_failed(files)) {
    std::fprintf(stderr, "kolmaren: %s\n", kolmaren::failure_text(files.first_failure).c_str());
    if (result.outcome == kolmaren::RunOutcome::cannot_create)
      std::fprintf(stderr, "kolmaren: the run was stopped\n");
    status = kolmaren::EXIT_STOPPED;
  }
  return status;
}

// Tables of the run: fixed storage, zero from the start.
kolmaren::RunData data;
kolmaren::OutputFiles files;

}  // namespace

int main(int argc, char** argv) {
  const kolmaren::CommandLineReading command_line = kolmaren::read_command_line(argc, argv);
  for (const std::string& note : command_line.notes) kolmaren::cli::tell(PROGRAM, note);
  if (!command_line.answer) {
    kolmaren::cli::tell(PROGRAM, command_line.answer.reason());
    std::fputs(kolmaren::command_line_usage(), stderr);
    return kolmaren::EXIT_USAGE;
  }
  if (command_line.answer->shown) {
    std::fputs(command_line.answer->shown->c_str(), stdout);
    return kolmaren::EXIT_CLEAN;
  }
  const std::optional<kolmaren::RunOptions>& options = command_line.answer->run;
  // A run from the command line has nothing to ask again: what it cannot
  // use stops it before anything is written.
  std::FILE* psd = nullptr;
  if (options) {
    if (const auto problem = kolmaren::prepare_option_run(*options, files, psd)) {
      std::fprintf(stderr, "kolmaren: %s\n", problem->c_str());
      return kolmaren::EXIT_STOPPED;
    }
  }
  // Ctrl-C at a question, after the result files are started, leaves no
  // temporary file behind.
  kolmaren::remove_temporaries_on_fatal_signals(files);
  kolmaren::FileSource keyboard(stdin);
  kolmaren::StringSource given(options ? kolmaren::parameter_answers(*options) : "");
  kolmaren::CharSource& in = options ? static_cast<kolmaren::CharSource&>(given) : keyboard;
  kolmaren::FileSink out(stdout);
  kolmaren::Console console(in, out);
  // Each problem reaches standard error after the console text before it.
  // On a terminal that shows both, it starts a line of its own rather than
  // continue a prompt or the progress dots; the console text is unchanged.
  const bool shared_terminal = isatty(STDOUT_FILENO) && isatty(STDERR_FILENO);
  kolmaren::ProblemLog log([&out, shared_terminal](std::string_view line) {
    out.flush();
    if (shared_terminal && !out.at_line_start()) std::fputc('\n', stderr);
    std::fwrite(line.data(), 1, line.size(), stderr);
    out.line_ended_elsewhere();
  });
  const kolmaren::RunResult result =
      options ? kolmaren::run_kolmaren_on_file(console, data, files, log, psd, options->psd,
                                               kolmaren::end_line_on_terminal)
              : kolmaren::run_kolmaren(console, data, files, log, kolmaren::wait_for_exit_key);
  if (options && options->units != kolmaren::spectrum::UnitSystem::g_inch &&
      result.outcome == kolmaren::RunOutcome::completed) {
    kolmaren::print_overall_in_units(console, data.analysis.overall, options->units);
  }
  kolmaren::close_all(files);
  return report(result, files, log, out);
}
