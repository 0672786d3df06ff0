#pragma once

#include <optional>

#include "app/option_run.h"

namespace kolmaren {

// kolmaren takes its answers on standard input, or all of them as options.
// Returns the exit status when the command line was all there is to do
// (--help, --version: 0; anything wrong: the problem and the usage on
// standard error, 2), nullopt for a run: with `run` set when the options
// answer the questions, the dialogue when there are none.
std::optional<int> answer_command_line(int argc, char** argv, std::optional<RunOptions>& run);

}  // namespace kolmaren
