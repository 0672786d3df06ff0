/*
 * Each row function passes its numbers to format_line with the matching shared format, so callers
 * write result rows without naming formats. The fatigue file name comes from the naming rule the
 * result readers share, copied into a caller's fixed buffer.
 */
#include "output/formats.h"

#include <cstdio>

#include "results/file_names.h"
#include "spectrum/analysis.h"

namespace kolmaren {

Line apsd_row(double freq_hz, double level) { return format_line(APSD_ROW, freq_hz, level); }
Line vrsin_row(double freq_hz, double level) { return format_line(VRSIN_ROW, freq_hz, level); }
Line spectrum_row(double freq_hz, double value) {
  return format_line(SPECTRUM_ROW, freq_hz, value);
}
Line fatigue_row(double fn_hz, double fatigue) {
  return format_line(FATIGUE_ROW, fn_hz, fatigue);
}
Line rd_vrs_row(double fn_hz, double inch_rms) {
  return format_line(RD_VRS_ROW, fn_hz, inch_rms);
}
Line damping_line(double damping_ratio) { return format_line(DAMPING_LINE, damping_ratio); }
Line input_first_row(double freq_hz, double level) {
  return format_line(INPUT_FIRST_ROW, freq_hz, level);
}
// The slope and its dB-per-octave value are written as given, and neither is checked against the
// other. for_each_input_table_line derives the second with slope_db_per_octave.
Line input_row(double freq_hz, double level, double slope, double db_per_octave) {
  return format_line(INPUT_ROW, freq_hz, level, slope, db_per_octave);
}
Line overall_acceleration_line(double grms) { return format_line(OVERALL_ACCEL_LINE, grms); }
Line response_row(double fn_hz, double grms, double three_sigma) {
  return format_line(RESPONSE_ROW, fn_hz, grms, three_sigma);
}

void fatigue_file_name(double q, double fatigue_exponent, int fatigue_choice,
                       char* name) {
  // A name longer than FILE_NAME_CAPACITY - 1 characters is cut there by snprintf and still ends
  // in a terminator.
  std::snprintf(name, FILE_NAME_CAPACITY, "%s",
                results::fatigue_file_name(q, fatigue_exponent, fatigue_choice).c_str());
}

}  // namespace kolmaren
