// The spectral counterpart of the measured response: the response RMS that
// the record's own PSD gives at each natural frequency.
#pragma once

#include <vector>

#include "record/welch.h"

namespace kolmaren::record {

std::vector<double> spectral_responses(const Spectrum& psd, const std::vector<double>& fn_hz,
                                       double zeta);

}  // namespace kolmaren::record
