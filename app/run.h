// The run driver: banner, attempt loop, the run sequence in its fixed
// order, the closing text and the exit key. A run is one execution of
// kolmaren: one analysis at most.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "dialogue/console.h"
#include "dialogue/problem_log.h"
#include "output/result_files.h"
#include "spectrum/analysis.h"

namespace kolmaren {

enum class RunOutcome {
  completed,        // the analysis ran and the closing text was shown
  input_ended,      // the answers ran out before an analysis could start
  no_input_file,    // MAX_FAILED_ATTEMPTS input files in a row could not be opened
  cannot_create,    // a result file could not be created; files.first_failure says which
};

// Input files that cannot be opened lead to another attempt, but endless
// answers of that kind (`yes | kolmaren`) must not run and print forever.
inline constexpr int MAX_FAILED_ATTEMPTS = 1000;

// Everything a run holds besides its result files: fixed storage, set up
// once (an Analysis is some 400 kB).
struct RunData {
  BreakpointTable entered;    // as typed or read: echoed to a.psd and vrs.in
  AnalysisParameters params;  // the answers to the parameter questions
  Analysis analysis;          // what the numerical stages make of them
};

struct RunResult {
  RunOutcome outcome;
  const char* unanswered;  // for input_ended: the question left without answer
};

// One run of kolmaren on zeroed `data` and unopened `files`. wait_for_key is
// the exit key. Problems that do not stop the run go to the log as they are
// found.
RunResult run_kolmaren(Console& console, RunData& data, OutputFiles& files, ProblemLog& log,
                       const std::function<void()>& wait_for_key);

// The same run with its input step answered already: file entry of `psd`,
// opened by the caller (open_breakpoint_file) and named `psd_name` as the
// user gave it, which this run reads and closes. The console and the result
// files get exactly what the dialogue gives for that file; the parameter
// questions read their answers from the console's input as always. at_end
// takes the place of the exit key.
RunResult run_kolmaren_on_file(Console& console, RunData& data, OutputFiles& files,
                               ProblemLog& log, std::FILE* psd, const std::string& psd_name,
                               const std::function<void()>& at_end);

}  // namespace kolmaren
