// What a run writes to each result file, and when each is created and
// closed. Every result file lives through these functions alone:
//
//   file           created by          written by                 closed by
//   a.psd, vrs.in  open_output_files   write_breakpoint_files     write_breakpoint_files
//   a.int          open_output_files   write_grid_file            write_grid_file
//   vrs.out        open_output_files   write_damping_line,        write_sweep_files
//                                      write_input_table,
//                                      write_overall_line,
//                                      write_sweep_files
//   vrs.txt, tsvrs.txt, rd_vrs.txt
//                  open_output_files   write_sweep_files          write_sweep_files
//   fatigue file   open_fatigue_file   write_sweep_files          finish_before_exit_key
//
// Each file is written under a temporary name; finish_before_exit_key
// gives all eight their names at once, before the exit key. A failed create
// stops the run (the caller sees false); a failed write is kept in
// files.first_failure and the run goes on to its end, but then no file
// takes its name: the earlier result stays as it was.
#pragma once

#include "output/result_files.h"
#include "spectrum/analysis.h"

namespace kolmaren {

// The breakpoints as entered, to a.psd and vrs.in; closes both.
void write_breakpoint_files(OutputFiles& files, const BreakpointTable& entered);

// The damping line, the first text of vrs.out.
void write_damping_line(OutputFiles& files, const AnalysisParameters& params);

// Names the fatigue spectrum file from Q and the exponent and creates it.
// False when it cannot be created.
bool open_fatigue_file(OutputFiles& files, const AnalysisParameters& params);

// The uniform grid to a.int; closes it.
void write_grid_file(OutputFiles& files, const UniformGrid& grid);

// The input table of vrs.out: the breakpoints (floor applied) with the
// acceleration slopes of the segments that end at them.
void write_input_table(OutputFiles& files, const BreakpointTable& bp, const SlopeTable& slopes);

// The overall-acceleration line of vrs.out.
void write_overall_line(OutputFiles& files, const OverallValues& overall);

// The response heading of vrs.out, then one row per natural frequency in
// vrs.txt, tsvrs.txt, vrs.out, the fatigue file and rd_vrs.txt, in that
// order; closes all but the fatigue file.
void write_sweep_files(OutputFiles& files, const SweepResults& sweep);

// Everything written is on disk and in place before the exit key, so
// closing the window at the prompt loses nothing (finish_result_files).
void finish_before_exit_key(OutputFiles& files);

}  // namespace kolmaren
