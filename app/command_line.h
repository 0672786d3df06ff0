#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/exit_status.h"
#include "app/option_run.h"
#include "common/expected.h"

namespace kolmaren {

// What the command line asks of kolmaren: a run whose questions the options
// answer, the dialogue on standard input (no options: neither is set), or
// only a text to show (--help, --version).
struct CommandLineAnswer {
  std::optional<RunOptions> run;
  std::optional<std::string> shown;  // for standard output; the exit status is 0
};

// The command line read: its notes (told first, whatever follows), then what
// it asks, or the reason it cannot be used, which main tells before the
// usage on standard error and status EXIT_USAGE. Nothing here prints.
struct CommandLineReading {
  std::vector<std::string> notes;
  Expected<CommandLineAnswer> answer;
};
CommandLineReading read_command_line(int argc, char** argv);

// The usage lines, shown with a command line that cannot be used.
const char* command_line_usage();

// The status of a command line that cannot be used.
inline constexpr int EXIT_USAGE = EXIT_STOPPED;

}  // namespace kolmaren
