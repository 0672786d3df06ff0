// kolmaren with every answer on its command line: --psd, --duration,
// --exponent, --damping or --q, and --out-dir. Such a run asks nothing and
// waits for no key, and gives the console text and the eight result files
// the dialogue gives for the same answers (file entry of that PSD), so runs
// can be scripted, run side by side and each kept in a directory of its own.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include <vector>

#include "cli/options.h"
#include "output/result_files.h"
#include "spectrum/units.h"

namespace kolmaren {

// The answers as the command line gives them. Numbers stay the text typed
// (checked to be decimal numbers) so that the dialogue's questions read them
// exactly as they would read them from the keyboard.
struct RunOptions {
  std::string psd;          // the breakpoint file, as given
  std::string duration;     // seconds
  int fatigue_choice = 0;   // the menu answer: 1 for exponent 4, 2 for 6.4
  long damping_format = 0;  // the menu answer: 1 for a damping ratio, 2 for Q
  std::string damping;      // the damping ratio or Q
  std::string out_dir;      // where the result files go; empty: the working directory
  // si adds the overall values in m/s², m/s and mm after the console text;
  // the result files stay as they are.
  spectrum::UnitSystem units = spectrum::UnitSystem::g_inch;
};

// The dialogue's menu answers for the two fatigue exponents and the two ways
// of giving the damping.
inline constexpr int FATIGUE_CHOICE_EXPONENT_6P4 = 2;
inline constexpr long Q_FORMAT = 2;

// The options that answer the questions, for the command-line parser.
std::vector<cli::OptionDeclaration> run_options_declared();

// The run a command line asks for: none (the dialogue) when it names none
// of the run options, else every answer, or `error` (one line) when one is
// missing, given in two ways (--damping and --q) or not a number of its kind.
struct RunRequest {
  std::optional<RunOptions> options;
  std::string error;
};
RunRequest read_run_options(const cli::CommandLine& command_line);

// The answers the parameter questions (duration, fatigue exponent, damping
// format, damping ratio or Q) read, one a line, in the order asked.
std::string parameter_answers(const RunOptions& options);

// What must hold before anything is written: the PSD file opens (it is left
// open in `psd` for the run), the output directory exists or is created and
// files can be made in it (set as files.directory). On failure nothing has
// been written and the text says what is wrong, in words that follow
// "kolmaren: ".
std::optional<std::string> prepare_option_run(const RunOptions& options, OutputFiles& files,
                                              std::FILE*& psd);

}  // namespace kolmaren
