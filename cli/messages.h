// The one way a kolmaren program speaks: "PROGRAM: message" lines on
// standard error, a problem in a file as "DIR/FILE line N: ...", and
// standard output and error whose failure makes the exit status 2.
#pragma once

#include <string>
#include <string_view>

namespace kolmaren::cli {

// The status of a program that stopped: also the one for output it could not write.
inline constexpr int EXIT_STOPPED = 2;

// `text` as it may go onto a terminal or into a picture: names read from
// files and command lines can hold anything, and an ESC or a line break in
// one would move the cursor, recolour the terminal or forge a line. Control
// characters (C0, DEL, and C1 written in UTF-8) become \n, \t, \r or \xHH
// escapes, and so does every byte that is not part of valid UTF-8; valid
// UTF-8 (accents, symbols) and a backslash stay as they are.
std::string printable(std::string_view text);

// Text of several lines as printable() gives each: the line breaks stay. For
// a report a program wrote itself, as the last guard before the terminal;
// a name inside it still needs printable() where it is put in, or a line
// break in the name would break the report's line.
std::string printable_lines(std::string_view text);

// Writes "program: message\n" to standard error, the message as printable()
// gives it: every message is one line, so a name inside it cannot break it.
void tell(std::string_view program, std::string_view message);

// "DIR/FILE line N: " to start a message about one line of a file, the
// name printable.
std::string at_line(std::string_view file, long line);

// Writes text to standard output as it is.
void print(std::string_view text);

// What main returns: `status` when standard output and standard error took
// everything written to them (through these functions or stdio directly),
// EXIT_STOPPED when not, saying so on standard error while it still can.
int exit_status(std::string_view program, int status);

}  // namespace kolmaren::cli
