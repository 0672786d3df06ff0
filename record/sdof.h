// The single-degree-of-freedom system under base acceleration as a digital
// filter: absolute acceleration of the mass and relative displacement, both
// from one recursion per natural frequency.
#pragma once

#include <array>
#include <cstddef>

namespace kolmaren::record {

inline constexpr std::size_t ACCELERATION_TAPS = 5;
inline constexpr std::size_t DISPLACEMENT_TAPS = 3;
// The absolute acceleration comes out this many samples late: a delay
// changes no RMS value, peak or rainflow count, and with it the five taps
// follow the continuous response up to the Nyquist frequency far more
// closely than three taps can.
inline constexpr double ACCELERATION_DELAY_SAMPLES = 1.5;

// y[k] = sum_i b[i] w[k-i] with w[k] = u[k] - a1 w[k-1] - a2 w[k-2] (direct
// form II: both outputs share the state w).
struct SdofCoefficients {
  double a1 = 0, a2 = 0;                       // the poles, exactly exp(s T) of the continuous ones
  std::array<double, ACCELERATION_TAPS> b{};   // absolute acceleration (G per G)
  std::array<double, DISPLACEMENT_TAPS> c{};   // relative displacement (G s^2 per G)
};

// Coefficients for natural frequency fn_hz, damping ratio zeta (0 < zeta < 1)
// and sample rate rate_hz.
//
// A sampled record stands for a signal with nothing above the Nyquist
// frequency, and the filter should respond to it as the continuous system
// does there. Poles: the continuous system's, mapped by z = exp(s T) as
// every invariant discretisation maps them. Absolute acceleration: the
// response equals the continuous one (delayed by 1.5 samples) exactly at
// 0 Hz and at fn, gain and phase; the two taps beyond those three
// conditions minimise the squared relative error from 0 Hz to the Nyquist
// frequency. Relative displacement (falling as f^-4, all of its RMS near 0
// Hz and fn): three taps matched exactly at 0 Hz and fn.
//
// Against white noise up to the Nyquist frequency the response RMS stays
// within 0.4 % of the continuous system's for Q >= 1 up to a tenth of the
// rate (0.23 % at Q 2, 0.03 % at Q 10), the displacement RMS within 0.2 %.
// A ramp-invariant filter instead carries the linear interpolation's
// sinc^2(f T) at resonance, -3.2 % in amplitude at a tenth of the rate.
SdofCoefficients sdof_coefficients(double fn_hz, double zeta, double rate_hz);

}  // namespace kolmaren::record
