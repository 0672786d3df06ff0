/*
 * Turns a run's tables into rows of the eight result files and closes each file once its last row
 * is written. Every write and close goes through OutputFiles, which keeps the first failure.
 * vrs.out is written by four functions in turn, so their call order sets its layout. The fatigue
 * file is named and created here, then left open until finish_before_exit_key.
 */
#include "output/result_writers.h"

#include "output/formats.h"

namespace kolmaren {

// Each breakpoint gives one row to a.psd and one to vrs.in. Neither file is written again, so both
// are closed here.
void write_breakpoint_files(OutputFiles& files, const BreakpointTable& entered) {
  for (int i = 0; i < entered.n; ++i) {
    write_line(files, A_PSD, apsd_row(entered.freq[i], entered.level[i]));
    write_line(files, VRS_IN, vrsin_row(entered.freq[i], entered.level[i]));
  }
  close_result_file(files, A_PSD);
  close_result_file(files, VRS_IN);
}

void write_damping_line(OutputFiles& files, const AnalysisParameters& params) {
  write_line(files, VRS_OUT, damping_line(params.damping_ratio));
}

// The name is built into a fixed buffer of FILE_NAME_CAPACITY. open_result_file then checks its
// destination.
bool open_fatigue_file(OutputFiles& files, const AnalysisParameters& params) {
  char name[FILE_NAME_CAPACITY];
  fatigue_file_name(params.q, params.fatigue_exponent, params.fatigue_choice, name);
  return open_result_file(files, FATIGUE_FILE, name);
}

void write_grid_file(OutputFiles& files, const UniformGrid& grid) {
  for (int k = 0; k < grid.count; ++k)
    write_line(files, A_INT, spectrum_row(grid.freq[k], grid.level[k]));
  close_result_file(files, A_INT);
}

void write_input_table(OutputFiles& files, const BreakpointTable& bp, const SlopeTable& slopes) {
  for_each_input_table_line(bp, slopes, [&](const Line& line) { write_line(files, VRS_OUT, line); });
}

void write_overall_line(OutputFiles& files, const OverallValues& overall) {
  write_line(files, VRS_OUT, overall_acceleration_line(overall.acceleration));
}

// The three heading lines come before any row. Each row index r feeds all five files from the same
// fn.
void write_sweep_files(OutputFiles& files, const SweepResults& sweep) {
  write_text(files, VRS_OUT, RESPONSE_RULE);
  write_text(files, VRS_OUT, RESPONSE_NAMES);
  write_text(files, VRS_OUT, RESPONSE_UNITS);
  for (int r = 0; r < sweep.rows; ++r) {
    const double fn = sweep.fn[r];
    write_line(files, VRS_TXT, spectrum_row(fn, sweep.response[r]));
    write_line(files, TSVRS_TXT, spectrum_row(fn, sweep.three_sigma[r]));
    write_line(files, VRS_OUT, response_row(fn, sweep.response[r], sweep.three_sigma[r]));
    write_line(files, FATIGUE_FILE, fatigue_row(fn, sweep.fatigue[r]));
    write_line(files, RD_VRS_TXT, rd_vrs_row(fn, sweep.relative_disp[r]));
  }
  close_result_file(files, VRS_TXT);
  close_result_file(files, TSVRS_TXT);
  close_result_file(files, VRS_OUT);
  close_result_file(files, RD_VRS_TXT);
}

// The result is not used here; a failure stays in files.first_failure.
void finish_before_exit_key(OutputFiles& files) { finish_result_files(files); }

}  // namespace kolmaren
