// The response of a single-degree-of-freedom system to a measured shock:
// samples at a constant rate, joined by straight lines, zero before the
// first and after the last. The system starts at rest; over each sample
// step the input is c + s t, whose response is solved exactly (the
// particular solution of a ramp plus the free decay that meets the state at
// the step's start: a ramp-invariant recursion, no time step of its own).
// The response's extremes between samples are found on that exact motion
// (Newton's method on its derivative, from the parabola through three
// samples), so that the spectra are exact for the straight-line input at
// any natural frequency. After the last sample the response decays freely,
// as a classical pulse's residual does (spectrum/shock_decay.h).
//
// How far that holds for the shock itself: a straight-line join passes the
// content of the samples at frequency f as sinc^2(f / rate) of it. Where the
// shock's own content at fn drives the response this is 0.967 (-0.29 dB)
// at a tenth of the rate and 0.875 (-1.16 dB) at a fifth, the highest
// natural frequency taken (SAMPLED_REACH_DIVISOR); where the response is
// driven by slower content (a classical pulse's, the low-frequency part of
// any shock) it is exact.
#pragma once

#include <vector>

#include "spectrum/shock_response.h"

namespace kolmaren::spectrum {

struct SampledShock {
  double rate_hz = 0.0;
  std::vector<double> samples_g;
};

// Natural frequencies are taken up to rate / SAMPLED_REACH_DIVISOR: five
// samples per period of the response, where the straight-line join keeps
// 87.5 % of the shock's own content at fn (above).
inline constexpr double SAMPLED_REACH_DIVISOR = 5.0;

// One natural frequency's values, as shock_row gives a classical pulse's:
// the positive, negative and maximax spectra, primary and residual, the
// largest relative displacement (at the samples and over the free decay's
// first extreme), and one shock's rainflow fatigue value per exponent
// (the refined extremes, then the free decay's until DECAYED). zeta below 1.
ShockRow sampled_shock_row(const SampledShock& shock, double fn_hz, double zeta, const std::vector<double>& exponents);
// The same at every natural frequency given, in their order (several
// advanced together through the samples, each as above).
std::vector<ShockRow> sampled_shock_rows(const SampledShock& shock, const std::vector<double>& fn_hz, double zeta,
                                         const std::vector<double>& exponents);

}  // namespace kolmaren::spectrum
