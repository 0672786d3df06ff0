#include "app/run.h"

#include "app/console_report.h"
#include "app/result_checks.h"
#include "dialogue/breakpoint_entry.h"
#include "dialogue/input_checks.h"
#include "dialogue/parameters.h"
#include "output/result_writers.h"

namespace kolmaren {

namespace {

// The answer to the input-method question that selects keyboard entry;
// every other answer, a word included, selects file entry.
constexpr int KEYBOARD_METHOD = 1;

const char* input_method_meaning(long method) {
  return method == KEYBOARD_METHOD ? "keyboard entry" : "file entry";
}
const Question INPUT_METHOD{"the input method", "1 (keyboard) and 2 (file)",
                            input_method_meaning};

void print_banner(Console& console) {
  console.print("\t\t\t\t\t\t\t\t\t\t\t\n");
  console.print(" kolmaren  ver 1.1, June 20, 2008\t\n");
  console.print("\t\t\t\t\t\t\t\t\t\t\t\n");
  console.print("\t\t\t\t\t\t\t\t\t\t\t\n");
  console.print(" This program calculates the acceleration vibration response \n");
  console.print(" spectrum of a single-degree-of-freedom system to a          \n");
  console.print(" power spectral density input to the base of the system.   \n\n");
  console.print(" The power spectral density may vary arbitrarily with frequency. \n");
  console.print(" Natural frequency is an independent variable.  Damping is fixed.\n\n");
  console.print(" This program also implements the fatigue calculation     \n");
  console.print(" Use of Vibration Response Spectrum (VRS) and Fatigue     \n");
  console.print(" Equivalence Methods for Qualification Status Comparisons, 2004 \n\n");
}

void print_closing(Console& console, const OutputFiles& files) {
  const char* lines[] = {"\n\n Acceleration Output files",
                         "      vrs.txt - fn(Hz) and Response(GRMS)    ",
                         "    tsvrs.txt - fn(Hz) and Response(3 sigma) ",
                         "      vrs.out - text output",
                         "\n\n Relative Displacement Output file",
                         "   rd_vrs.txt - fn(Hz) and Response(inch RMS)  "};
  for (const char* line : lines) {
    console << line;
    console.endl();
  }
  console << " \n Please call the *.txt files into your own plotting program.\n";
  console.print("\n Fatigue response spectrum output file:\n");
  console.printf("\n        %s - fn(Hz) and Fatigue (R) \n\n",
                 files.entry[FATIGUE_FILE].name);
  console.print("\n Press any key to exit");
}

// The analysis of accepted breakpoints, from creating the result files to
// the last sweep row. The questions come first, so nothing is computed
// before every answer is in; the numerical stages then run in one call, and
// the console and the files show their results in the order of the report.
// Files are created before their first line, so a file that cannot be
// created stops the run before anything is computed. Each result file is
// checked for values that are not finite once its last line is written.
RunOutcome run_sequence(Console& console, RunData& data, OutputFiles& files, Answers& answers) {
  ProblemLog& log = answers.log();
  if (!open_output_files(files)) return RunOutcome::cannot_create;
  check_breakpoints(data.entered, log);
  warn_about_breakpoints(console, data.entered);
  write_breakpoint_files(files, data.entered);  // as entered, before the floor
  check_result_values(files, {A_PSD, VRS_IN}, data, log);
  ask_analysis_parameters(console, data.params, answers);
  write_damping_line(files, data.params);
  print_fatigue_parameters(console, data.params);
  if (!open_fatigue_file(files, data.params)) return RunOutcome::cannot_create;

  analyse_psd(data.entered, data.params, data.analysis);
  const Analysis& result = data.analysis;
  check_grid_end(result, log);

  write_grid_file(files, result.grid);
  check_result_values(files, {A_INT}, data, log);
  print_input_table(console, result.breakpoints, result.slopes);
  write_input_table(files, result.breakpoints, result.slopes);
  write_overall_line(files, result.overall);
  print_overall_summary(console, result.overall);
  print_sweep_progress(console, result.sweep.rows);
  write_sweep_files(files, result.sweep);
  check_result_values(files, {VRS_TXT, TSVRS_TXT, VRS_OUT, RD_VRS_TXT, FATIGUE_FILE}, data,
                      log);
  return RunOutcome::completed;
}

void ask_input_method(Console& console) {
  console << " Select data input method \n" << " 1=keyboard  2=file       \n";
}

// The line holding one blank that ends every input step.
void end_input_step(Console& console) {
  console << " ";
  console.endl();
}

// From accepted breakpoints to the end: the run sequence, the closing text
// and the exit key.
RunResult analyse_and_close(Console& console, RunData& data, OutputFiles& files,
                            Answers& answers, const std::function<void()>& wait_for_key) {
  const RunOutcome outcome = run_sequence(console, data, files, answers);
  if (outcome != RunOutcome::completed) return {outcome, nullptr};
  print_closing(console, files);
  // Everything written is on disk before the wait, so closing the window
  // at the prompt loses nothing.
  console.flush();
  finish_before_exit_key(files);
  wait_for_key();
  return {RunOutcome::completed, nullptr};
}

}  // namespace

RunResult run_kolmaren(Console& console, RunData& data, OutputFiles& files, ProblemLog& log,
                       const std::function<void()>& wait_for_key) {
  Answers answers(console, log);
  print_banner(console);
  // Attempts: the input step is asked again while the input file cannot be
  // opened, and only an attempt that takes breakpoints in goes on.
  int failed_attempts = 0;
  for (;;) {
    ask_input_method(console);
    int method = 0;
    const ReadResult answer = answers.extract_int(method, INPUT_METHOD);
    if (answer == ReadResult::end_of_input) return {RunOutcome::input_ended, "the input method"};
    if (answer != ReadResult::value) method = 0;  // not a number: file entry
    const bool keyboard = method == KEYBOARD_METHOD;
    int stored = 0;
    std::string input_name;
    const Entry entry =
        keyboard ? enter_breakpoints_keyboard(console, data.entered, stored, answers)
                 : enter_breakpoints_file(console, data.entered, stored, answers, input_name);
    if (entry == Entry::input_ended)
      return {RunOutcome::input_ended,
              keyboard ? "the number of breakpoints" : "the input file name"};
    end_input_step(console);
    if (entry == Entry::taken) {
      data.entered.n = stored;
      // Read whole and closed by now; still, no result file may replace it.
      files.input = input_name;
      break;
    }
    if (++failed_attempts == MAX_FAILED_ATTEMPTS) return {RunOutcome::no_input_file, nullptr};
  }

  return analyse_and_close(console, data, files, answers, wait_for_key);
}

RunResult run_kolmaren_on_file(Console& console, RunData& data, OutputFiles& files,
                               ProblemLog& log, std::FILE* psd, const std::string& psd_name,
                               const std::function<void()>& at_end) {
  Answers answers(console, log);
  print_banner(console);
  // The input step as the dialogue shows it when file entry is chosen and
  // this file named.
  ask_input_method(console);
  print_file_entry_instructions(console);
  data.entered.n = read_breakpoint_file(psd, psd_name, data.entered, log);
  files.input = psd_name;
  end_input_step(console);
  return analyse_and_close(console, data, files, answers, at_end);
}

}  // namespace kolmaren
