// A random environment's spectra for a kurtosis above the Gaussian 3: the
// Gaussian spectra of its PSD corrected by the amplitude-modulated model
// (spectrum/kurtosis.h). The response RMS and the relative displacement
// stay (the PSD is the same); each fatigue value is multiplied by E[V^(b/2)];
// the extreme response becomes the model's most probable largest peak.
#pragma once

#include <string>
#include <vector>

#include "results/response_spectra.h"

namespace kolmaren::mission {

// `spectra` exact Gaussian ones for their duration; the extreme response is
// made again over `peak_seconds` (the exposure it stands for).
void apply_kurtosis(results::ResponseSpectra& spectra, double kurtosis, double peak_seconds);

// "kurtosis 6 (amplitude-modulated model: fatigue b=4 x2, b=6.4 x7.76)",
// the phase's or field's line in summaries.
std::string kurtosis_text(double kurtosis, const std::vector<double>& exponents);

}  // namespace kolmaren::mission
