// The response spectrum without the 1 Hz grid: the log-log PSD and the
// transmissibility of kolmaren's sweep, integrated over the whole PSD band
// with no grid and no cut at the grid's end. The companions judge by these
// values; kolmaren-accuracy measures the grid sum in vrs.txt against them.
#pragma once

#include <optional>
#include <vector>

#include "spectrum/fatigue.h"  // the fatigue value the companions judge by

namespace kolmaren::spectrum {

struct PsdBreakpoint {
  double freq_hz;
  double level;  // G^2/Hz
};

// Breakpoints joined by straight lines on log-log axes. Frequencies must
// rise and levels be positive (check with psd_problem first).
class LogLogPsd {
 public:
  explicit LogLogPsd(std::vector<PsdBreakpoint> breakpoints);

  // Level at f, for f between the first and the last breakpoint.
  double level_at(double f_hz) const;
  const std::vector<PsdBreakpoint>& breakpoints() const { return breakpoints_; }
  double first_hz() const { return breakpoints_.front().freq_hz; }
  double last_hz() const { return breakpoints_.back().freq_hz; }

 private:
  std::vector<PsdBreakpoint> breakpoints_;
};

// Why the exact integral cannot be taken for these breakpoints (fewer than
// two, a frequency that does not rise, a level that is not positive), or an
// empty text when it can.
const char* psd_problem(const std::vector<PsdBreakpoint>& breakpoints);

// The damping range, as Q = 1 / (2 zeta), over which the engine's accuracy
// is verified against a slow adaptive reference.
inline constexpr double EXACT_Q_MIN = 1.0;
inline constexpr double EXACT_Q_MAX = 200.0;

// Base-to-mass acceleration transmissibility |H|^2 of a single-degree-of-
// freedom system at frequency ratio rho = f / fn with damping ratio zeta.
double transmissibility(double rho, double zeta);

// R(fn)^2 = integral over the PSD band of |H(f / fn)|^2 PSD(f) df, in G^2.
double exact_response_squared(const LogLogPsd& psd, double fn_hz, double zeta);

// The relative displacement's counterpart: the integral over the PSD band of
// PSD(f) / ((fn^2 - f^2)^2 + (2 zeta fn f)^2) df, in G^2 / Hz^4; its square
// root times G_IN_PER_S2 / (2 pi)^2 is the relative displacement in inch RMS
// that rd_vrs.txt holds.
double exact_displacement_squared(const LogLogPsd& psd, double fn_hz, double zeta);

// R(fn)^2 at every natural frequency with its derivatives with respect to
// the natural logarithm of each breakpoint's level. A level carries the two
// segments beside it, weighted by the position on log axes (1 at its own
// breakpoint, 0 at the neighbour's), so each derivative is the response to
// that weighted part of the PSD; their sum is R^2 itself.
struct ResponseSquares {
  std::vector<double> value;     // per natural frequency, G^2
  std::vector<double> gradient;  // row-major: natural frequencies by breakpoints
};
ResponseSquares exact_response_squares(const LogLogPsd& psd, const std::vector<double>& fn_hz, double zeta);

// How many times the integrand (both integrals at once) is evaluated for
// one natural frequency: the engine's cost, for the benchmark.
long exact_evaluations(const LogLogPsd& psd, double fn_hz, double zeta);

struct ExactRow {
  double response_grms;
  double relative_displacement_in;  // inch RMS
};

// One row per natural frequency: R = sqrt(exact_response_squared) and the
// relative displacement in inch RMS.
std::vector<ExactRow> exact_response_spectrum(const LogLogPsd& psd, const std::vector<double>& fn_hz,
                                              double zeta);

// The extreme response over fn T cycles with Rayleigh-distributed peaks,
// R sqrt(2 ln(fn T)) (the most probable largest peak); nullopt where fn T is
// below sqrt(e), where the formula would put the largest peak under the RMS
// value. kolmaren-compare and kolmaren-tailor judge over-testing by it alike.
std::optional<double> extreme_response(double r, double fn_hz, double seconds);

// kolmaren's 264 natural frequencies, computed as its sweep computes them
// (the same bits).
std::vector<double> natural_frequencies();

}  // namespace kolmaren::spectrum
