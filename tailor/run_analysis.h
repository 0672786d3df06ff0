// kolmaren's own analysis of one breakpoint table, run through the stages of
// spectrum/ and handed back as plain tables: what a run would write to its
// result files, without a console or a file.
#pragma once

#include <memory>
#include <vector>

#include "spectrum/analysis.h"

namespace kolmaren::tailor {

// One breakpoint of a PSD profile.
struct Breakpoint {
  double freq_hz;
  double level;  // G^2/Hz
};

// Everything a kolmaren run computes for a breakpoint table.
struct RunAnalysis {
  std::vector<Breakpoint> breakpoints;  // after the frequency floor
  std::vector<double> slopes;           // log-log slope of each segment
  std::vector<double> grid_freq;        // the uniform grid in use (a.int)
  std::vector<double> grid_level;
  double overall_grms = 0.0;
  std::vector<double> fn;               // natural frequencies, Hz
  std::vector<double> response;         // R, GRMS
  std::vector<double> three_sigma;      // 3 R
  std::vector<double> fatigue;          // fatigue value for params
  std::vector<double> relative_disp;    // inch RMS
};

// The whole analysis of kolmaren for `breakpoints` and `params`.
RunAnalysis analyse(const std::vector<Breakpoint>& breakpoints,
                    const AnalysisParameters& params);

// The response part alone, for many candidate profiles in a row: keeps one
// analysis context, so no table is allocated per call.
class ResponseProbe {
 public:
  ResponseProbe();
  ~ResponseProbe();
  ResponseProbe(const ResponseProbe&) = delete;
  ResponseProbe& operator=(const ResponseProbe&) = delete;

  // Builds the uniform grid of a profile exactly as kolmaren does.
  void set_profile(const std::vector<Breakpoint>& breakpoints);

  // R^2 (GRMS^2) at the natural frequencies fn for damping ratio zeta.
  std::vector<double> response_squares(const std::vector<double>& fn, double zeta) const;

  // d(R^2)/d(ln level_i) at fn for every breakpoint i of the profile: the
  // response to the grid levels that each breakpoint's level carries, each
  // grid point weighted by its share in the log-log interpolation. Row-major,
  // fn.size() rows by breakpoint count columns.
  std::vector<double> response_square_gradients(const std::vector<double>& fn,
                                                double zeta) const;

 private:
  std::unique_ptr<AnalysisContext> ctx_;
  std::vector<Breakpoint> breakpoints_;
};

}  // namespace kolmaren::tailor
