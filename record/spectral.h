// The spectral counterpart of the measured response: the response RMS that
// kolmaren's exact engine gives at each natural frequency from the record's
// own PSD (its breakpoints as written to the PSD file, joined on log-log
// axes).
#pragma once

#include <utility>
#include <vector>

namespace kolmaren::record {

// Empty when the breakpoints make no PSD the engine can take (fewer than
// two, say).
std::vector<double> spectral_responses(const std::vector<std::pair<double, double>>& psd,
                                       const std::vector<double>& fn_hz, double zeta);

}  // namespace kolmaren::record
