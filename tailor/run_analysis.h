// kolmaren's own analysis of a breakpoint profile, through the stages of
// spectrum/: the whole analysis for the result files, and the response part
// alone for the many candidate profiles of a search.
#pragma once

#include <memory>
#include <vector>

#include "spectrum/analysis.h"
#include "spectrum/exact_response.h"

namespace kolmaren::tailor {

// One breakpoint of a PSD profile.
struct Breakpoint {
  double freq_hz;
  double level;  // G^2/Hz
};

// The breakpoints as the exact response engine takes them.
std::vector<spectrum::PsdBreakpoint> psd_of(const std::vector<Breakpoint>& breakpoints);

// The breakpoints as kolmaren's table; at most MAX_POINTS of them.
BreakpointTable breakpoint_table(const std::vector<Breakpoint>& breakpoints);

// Everything kolmaren computes for `breakpoints` and `params`. The result is
// large (about 400 kB), so it lives on the heap.
std::unique_ptr<Analysis> analyse(const std::vector<Breakpoint>& breakpoints,
                                  const AnalysisParameters& params);

// The response of candidate profiles, one after the other, in tables set up
// once.
class ResponseProbe {
 public:
  ResponseProbe();
  ~ResponseProbe();
  ResponseProbe(const ResponseProbe&) = delete;
  ResponseProbe& operator=(const ResponseProbe&) = delete;

  // Builds the uniform grid of a profile as kolmaren does: slopes, frequency
  // floor, resampling.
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
  struct Tables;
  std::unique_ptr<Tables> t_;
};

}  // namespace kolmaren::tailor
