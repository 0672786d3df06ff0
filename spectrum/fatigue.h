// The fatigue value of a response: the one formula kolmaren prints in its
// fatigue file and every companion judges damage by,
//   x = C_b sqrt(pi / 2) fn T R^b,
// the mean of A^b over the fn T cycles of a narrow-band Gaussian response of
// RMS R, whose peaks A are Rayleigh-distributed.
#pragma once

#include <cmath>

#include "spectrum/analysis.h"

namespace kolmaren::spectrum {

// sqrt(pi / 2): the Rayleigh factor between the fatigue constant and the
// fatigue value per cycle, for the readers that invert the formula.
inline const double SQRT_HALF_PI = std::sqrt(PI / 2.0);

// E[A^b] / R^b of Rayleigh-distributed peaks A of a process of RMS R:
// 2^(b/2) Gamma(1 + b/2), 8 at b = 4.
double rayleigh_moment(double exponent);

// The fatigue constant C_b of exponent b: kolmaren's own 8.0 at b = 4 and
// 65.93 at b = 6.4, so that an exact value and a printed one differ only by
// the grid; the Rayleigh moment 2^(b/2) Gamma(1 + b/2) for every other b > 0
// (8.0 at b = 4 too).
double fatigue_constant(double exponent);

// The fatigue value of one response cycle of amplitude 1,
//   K_b = sqrt(pi / 2) C_b / (2^(b/2) Gamma(1 + b/2)),
// so that fn T Rayleigh cycles of a Gaussian response of RMS R add up to
// fatigue_value: a rainflow count's sum of amplitude^b, a tone's f T cycles
// and a sweep's cycles all take it.
double fatigue_per_cycle(double exponent);

// Fatigue value x = fn T C_b sqrt(pi / 2) R^b of a response R (GRMS) at fn
// (Hz) over T seconds, computed in kolmaren's fixed sub-steps, which also
// decide the value for R = 0: not a number there, where the formula would
// give 0. The sub-steps make kolmaren's fatigue file bit for bit; the formula
// in one rounding differs from them by about one unit in the last place.
double fatigue_value(double fn_hz, double seconds, double exponent, double response_grms);

}  // namespace kolmaren::spectrum
