// The one way a kolmaren program speaks: "PROGRAM: message" lines on
// standard error, a problem in a file as "DIR/FILE line N: ...", and
// standard output and error whose failure makes the exit status 2.
#pragma once

#include <string>
#include <string_view>

namespace kolmaren::cli {

// The status of a program that stopped: also the one for output it could not write.
inline constexpr int EXIT_STOPPED = 2;

// Writes "program: message\n" to standard error.
void tell(std::string_view program, std::string_view message);

// "DIR/FILE line N: " to start a message about one line of a file.
std::string at_line(std::string_view file, long line);

// Writes text to standard output as it is.
void print(std::string_view text);

// What main returns: `status` when standard output and standard error took
// everything written to them (through these functions or stdio directly),
// EXIT_STOPPED when not, saying so on standard error while it still can.
int exit_status(std::string_view program, int status);

}  // namespace kolmaren::cli
