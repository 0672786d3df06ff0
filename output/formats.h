// Every line kolmaren writes to a result file, and the console lines that
// show the same text. Each format is the program's own and is written
// exactly: blanks, tabs and line ends included.
#pragma once

#include "output/line.h"
#include "results/row_formats.h"  // the formats, shared with the readers
#include "spectrum/analysis.h"

namespace kolmaren {

// Result and input file names live in buffers of this size, terminator
// included.
inline constexpr int FILE_NAME_CAPACITY = 260;

// a.psd and vrs.in: the breakpoints as entered.
using results::APSD_ROW;
using results::VRSIN_ROW;
Line apsd_row(double freq_hz, double level);
Line vrsin_row(double freq_hz, double level);

// a.int, vrs.txt, tsvrs.txt: frequency and value.
using results::SPECTRUM_ROW;
Line spectrum_row(double freq_hz, double value);

// The fatigue spectrum file: blank, tab, blank between the columns.
using results::FATIGUE_ROW;
Line fatigue_row(double fn_hz, double fatigue);

// rd_vrs.txt: relative displacement in inch RMS.
using results::RD_VRS_ROW;
Line rd_vrs_row(double fn_hz, double inch_rms);

// vrs.out: the damping line, its first text.
using results::DAMPING_LINE;
Line damping_line(double damping_ratio);

// vrs.out: the input table, shown on the console as well.
using results::INPUT_RULE;
using results::INPUT_NAMES;
using results::INPUT_UNITS;
using results::INPUT_FIRST_ROW;
using results::INPUT_ROW;
Line input_first_row(double freq_hz, double level);
Line input_row(double freq_hz, double level, double slope, double db_per_octave);

// The input table line by line, as the console and vrs.out show it: the
// heading, breakpoint 0 alone, then every later breakpoint with the slope
// of the segment that ends at it.
template <typename Emit>
void for_each_input_table_line(const BreakpointTable& bp, const SlopeTable& slopes, Emit emit) {
  emit(format_line(INPUT_RULE));
  emit(format_line(INPUT_NAMES));
  emit(format_line(INPUT_UNITS));
  emit(input_first_row(bp.freq[0], bp.level[0]));
  for (int i = 0; i + 1 < bp.n; ++i) {
    const double slope = slopes.s[i];
    emit(input_row(bp.freq[i + 1], bp.level[i + 1], slope, slope_db_per_octave(slope)));
  }
}

// vrs.out: the overall-acceleration line.
using results::OVERALL_ACCEL_LINE;
Line overall_acceleration_line(double grms);

// vrs.out: the response heading and rows. The second heading text has no
// line end of its own: the third one starts with it.
using results::RESPONSE_RULE;
using results::RESPONSE_NAMES;
using results::RESPONSE_UNITS;
using results::RESPONSE_ROW;
Line response_row(double fn_hz, double grms, double three_sigma);

// random_Q<Q>_b<exponent>.txt, e.g. random_Q10_b4.txt or random_Q10_b6p4.txt,
// by the rule that the readers of result files share (results/file_names.h).
// Writes into name[FILE_NAME_CAPACITY].
void fatigue_file_name(double q, double fatigue_exponent, int fatigue_choice,
                       char* name);

}  // namespace kolmaren
