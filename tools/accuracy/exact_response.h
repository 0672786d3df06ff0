// The response spectrum without the 1 Hz grid: the same log-log PSD and the
// same transmissibility as kolmaren's sweep, integrated adaptively over the
// whole PSD band. It is the yardstick that shows how far the grid sum in
// vrs.txt can be trusted.
#pragma once

#include <vector>

namespace kolmaren::accuracy {

struct Breakpoint {
  double freq_hz;
  double level;  // G^2/Hz
};

// Breakpoints joined by straight lines on log-log axes. Frequencies must
// rise and levels be positive (check with psd_problem first).
class LogLogPsd {
 public:
  explicit LogLogPsd(std::vector<Breakpoint> breakpoints);

  // Level at f, for f between the first and the last breakpoint.
  double level_at(double f_hz) const;
  const std::vector<Breakpoint>& breakpoints() const { return breakpoints_; }
  double first_hz() const { return breakpoints_.front().freq_hz; }
  double last_hz() const { return breakpoints_.back().freq_hz; }

 private:
  std::vector<Breakpoint> breakpoints_;
};

// Why the exact integral cannot be taken for these breakpoints (fewer than
// two, a frequency that does not rise, a level that is not positive), or an
// empty text when it can.
const char* psd_problem(const std::vector<Breakpoint>& breakpoints);

// Base-to-mass acceleration transmissibility |H|^2 of a single-degree-of-
// freedom system at frequency ratio rho = f / fn with damping ratio zeta.
double transmissibility(double rho, double zeta);

// R_exact(fn)^2 = integral over the PSD band of H(f / fn) PSD(f) df, with a
// relative error well below 1e-8.
double exact_response_squared(const LogLogPsd& psd, double fn_hz, double zeta);

// The relative displacement's counterpart: the integral over the PSD band of
// PSD(f) / ((fn^2 - f^2)^2 + (2 zeta fn f)^2) df, in G^2 / Hz^4; its square
// root times G_IN_PER_S2 / (2 pi)^2 is the relative displacement in inch RMS
// that rd_vrs.txt holds.
double exact_displacement_squared(const LogLogPsd& psd, double fn_hz, double zeta);

}  // namespace kolmaren::accuracy
