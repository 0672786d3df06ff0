// What the console shows of an analysis once the questions are answered:
// the fatigue parameters, the input table, the overall summary and the
// progress of the sweep. The result files get theirs from
// output/result_writers.h.
#pragma once

#include "dialogue/console.h"
#include "spectrum/analysis.h"
#include "spectrum/units.h"

namespace kolmaren {

// Q and the fatigue exponent, which name the fatigue spectrum file.
void print_fatigue_parameters(Console& console, const AnalysisParameters& params);

// The breakpoints (floor applied) with the acceleration slopes of the
// segments that end at them: the lines of vrs.out's input table.
void print_input_table(Console& console, const BreakpointTable& bp, const SlopeTable& slopes);

// Overall acceleration, velocity and displacement, and where the input
// points were written.
void print_overall_summary(Console& console, const OverallValues& overall);

// The overall values again in other units, for kolmaren --units si: after
// everything else, so that the text before stays the dialogue's.
void print_overall_in_units(Console& console, const OverallValues& overall, spectrum::UnitSystem units);

// The sweep heading and one progress dot per PROGRESS_DOT_PERIOD rows.
void print_sweep_progress(Console& console, int rows);

// Sweep rows per console dot.
inline constexpr int PROGRESS_DOT_PERIOD = 15;

}  // namespace kolmaren
