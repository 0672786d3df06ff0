// What kolmaren's exit status tells a script, and the text that says so.
#pragma once

namespace kolmaren {

// Every answer a number within its menu, every input file read to its end,
// every value in the result files a finite number; nothing on stderr.
inline constexpr int EXIT_CLEAN = 0;
// The run completed and wrote all its result files, but problems were found.
inline constexpr int EXIT_PROBLEMS = 1;
// The run stopped without a complete set of result files (the earlier ones
// left as they were), or the command line was wrong and no run began.
inline constexpr int EXIT_STOPPED = 2;

// The contract as the usage text shows it.
inline constexpr char EXIT_STATUS_TEXT[] =
    "Exit status:\n"
    "  0  the run completed: every answer was a number within its menu, every\n"
    "     input file was read to its end, every value in the result files is a\n"
    "     finite number\n"
    "  1  the run completed and wrote all its result files, but problems were\n"
    "     found; standard error names each, one line starting \"kolmaren: \"\n"
    "  2  the run stopped without a complete set of result files, and the\n"
    "     earlier ones are as they were: the answers ended before an analysis\n"
    "     could start, a result file could not be created or written (or its\n"
    "     place holds the input file, a folder, a FIFO or a device), or 1000\n"
    "     input files in a row could not be opened; or the command line was\n"
    "     wrong, its --psd could not be opened or is not a regular file, or its\n"
    "     --out-dir could not be made or written in\n";

}  // namespace kolmaren
