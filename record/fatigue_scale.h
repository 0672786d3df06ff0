// Rainflow fatigue sums in kolmaren's convention.
//
// kolmaren's spectral fatigue value is D = fn T C_b sqrt(pi/2) R^b. A
// Gaussian narrow-band response of RMS R has fn T cycles whose amplitudes
// follow the Rayleigh distribution, with E[A^b] = (sqrt(2) R)^b Gamma(1 + b/2);
// its rainflow sum of (range / 2)^b is therefore fn T 2^(b/2) Gamma(1 + b/2) R^b.
// Multiplying the sum by
//     sqrt(pi/2) C_b / (2^(b/2) Gamma(1 + b/2))
// gives D for such a record: sqrt(pi/2) at b = 4 (C_4 = 8 = 2^2 Gamma(3)) and
// 1.159 at b = 6.4 (C = 65.93 against 2^3.2 Gamma(4.2) = 71.28). For any other
// record the scaled sum is the measured counterpart of kolmaren's value.
#pragma once

namespace kolmaren::record {

// The factor above for exponent b, with C_b from spectrum::fatigue_constant.
double rainflow_scale(double exponent);

}  // namespace kolmaren::record
