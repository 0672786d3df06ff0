// The single-degree-of-freedom system under base acceleration as a digital
// filter: absolute acceleration of the mass and relative displacement, both
// from one second-order recursion per natural frequency.
#pragma once

namespace kolmaren::record {

// y[k] = b0 w[k] + b1 w[k-1] + b2 w[k-2] with w[k] = u[k] - a1 w[k-1] - a2 w[k-2]
// (direct form II: both outputs share the state w).
struct SdofCoefficients {
  double a1 = 0, a2 = 0;          // the poles, exactly exp(s T) of the continuous ones
  double b0 = 0, b1 = 0, b2 = 0;  // absolute acceleration (G per G)
  double c0 = 0, c1 = 0, c2 = 0;  // relative displacement (G s^2 per G)
};

// Coefficients for natural frequency fn_hz, damping ratio zeta (0 < zeta < 1)
// and sample rate rate_hz.
//
// Poles: the continuous system's poles mapped by z = exp(s T), as every
// invariant discretisation maps them. Zeros: chosen so that the digital
// frequency response equals the continuous one exactly at 0 Hz and at fn
// (gain and phase). A ramp-invariant numerator instead carries the linear
// interpolation's sinc^2(f T) at resonance, -3.2 % in amplitude at a tenth of
// the rate; matched at DC and fn the response RMS to white noise stays within
// 0.02 % of the continuous system's for Q >= 10 and 0.8 % for Q 2, up to a
// tenth of the rate.
SdofCoefficients sdof_coefficients(double fn_hz, double zeta, double rate_hz);

}  // namespace kolmaren::record
