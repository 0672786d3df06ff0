// The slow yardstick of the exact engine: Gauss-Kronrod 15 pieces in
// frequency, always halving the piece with the largest error estimate until
// the estimates add up to 1e-11 of the integral. It shares nothing with the
// engine but LogLogPsd::level_at.
#pragma once

#include "spectrum/exact_response.h"

namespace kolmaren::spectrum::testing {

double reference_response_squared(const LogLogPsd& psd, double fn_hz, double zeta);
double reference_displacement_squared(const LogLogPsd& psd, double fn_hz, double zeta);

}  // namespace kolmaren::spectrum::testing
