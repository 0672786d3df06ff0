// Values an analysis cannot use, named in the problem log. The run goes on
// with them as they are: the console and the result files do not change.
#pragma once

#include "dialogue/problem_log.h"
#include "spectrum/analysis.h"

namespace kolmaren {

// Fewer than 2 breakpoints, frequencies that do not ascend, frequencies or
// levels that are not numbers above 0: which breakpoint.
void check_breakpoints(const BreakpointTable& table, ProblemLog& log);

// A duration of 0 s or less.
void check_duration(double duration_s, ProblemLog& log);

// A damping ratio that is not above 0 and below 1, typed as a ratio or as Q,
// with a hint when the answer looks like a percentage or a ratio given as Q.
void check_damping(bool typed_as_ratio, double answer, ProblemLog& log);

}  // namespace kolmaren
