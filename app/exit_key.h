#pragma once

namespace kolmaren {

// Waits for one key press on a terminal, read without echo and without
// Enter, the whole of it (all bytes of an arrow key's escape sequence); the
// terminal's settings are restored afterwards. Without a terminal on
// standard input (a pipe, a script) it returns at once. When standard
// output is a terminal the line is then ended, so that the shell's prompt
// starts on a line of its own; output to a file or pipe gets nothing.
void wait_for_exit_key();

// What the end of a run without the wait does: when standard output is a
// terminal the line is ended, so that the shell's prompt starts on a line of
// its own; text that goes to a file or a pipe stays as it is.
void end_line_on_terminal();

}  // namespace kolmaren
