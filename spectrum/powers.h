// Powers of many positive numbers at once, for the rainflow count's sums of
// amplitude^b: a few million cycles per natural frequency in a long record,
// where std::pow (or exp and log, one by one) is a fifth of the run.
#pragma once

#include <cstddef>

namespace kolmaren::spectrum {

// out[i] = base[i]^exponent for base[i] >= 0 and exponent > 0, within a few
// units in the last place times (1 + |exponent log2 base[i]|), as exp(b ln a)
// is; 0 for a base of 0, infinity where the power overflows, NaN for a NaN.
// The same digits whatever the processor's vector width.
void raise_all(const double* base, std::size_t n, double exponent, double* out);

}  // namespace kolmaren::spectrum
