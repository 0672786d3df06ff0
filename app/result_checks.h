// Result files whose lines hold values that are not finite numbers: which
// file, how many lines, the first natural frequency, and the cause where the
// analysis context shows it.
#pragma once

#include <initializer_list>

#include "app/run.h"
#include "dialogue/problem_log.h"
#include "output/result_files.h"

namespace kolmaren {

// Checks the given files, all of whose lines have been written.
void check_result_values(const OutputFiles& files, std::initializer_list<ResultFile> ids,
                         const RunData& data, ProblemLog& log);

// Names the part of the PSD above the grid's end: the grid holds at most
// MAX_POINTS - 1 points from the first breakpoint, so a PSD reaching further
// is summed as if it ended there, in every response file.
void check_grid_end(const Analysis& analysis, ProblemLog& log);

}  // namespace kolmaren
