// Environments as the judge takes them: the response spectra of one
// environment (results::ResponseSpectra, which kolmaren runs, records and
// computed PSDs all give), and several measurements of one environment
// (kolmaren-tailor's field runs) made one by their envelope, through the
// same combination a mission's phase measured several times goes through,
// with the statistic "max".
#pragma once

#include <string>
#include <vector>

#include "results/response_spectra.h"

namespace kolmaren::judge {

// The envelope of the measurements, row by row and metric by metric: the
// largest response, displacement and extreme response, and the largest
// fatigue value of each exponent (each for its measurement's own duration).
// They hold the same rows and the same exponents in the same order; the
// envelope's duration is the longest of theirs.
results::ResponseSpectra envelope(const std::vector<results::ResponseSpectra>& measurements, std::string origin);

}  // namespace kolmaren::judge
