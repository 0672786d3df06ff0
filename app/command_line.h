#pragma once

#include <optional>

namespace kolmaren {

// kolmaren takes its answers on standard input; its command line only asks
// for help or the version. Returns the exit status when the command line
// was all there is to do (--help, --version: 0; anything else: usage on
// standard error, 2), nullopt for a run (no arguments at all).
std::optional<int> answer_command_line(int argc, char** argv);

}  // namespace kolmaren
