// The picture of a comparison: both runs' VRS, extreme response and fatigue
// spectra overlaid, and the margins in dB against natural frequency with the
// required margin drawn, on one page in SVG and PNG.
#pragma once

#include <string>

#include "compare/margins.h"
#include "compare/run.h"

namespace kolmaren::compare {

// Writes NAME.svg and NAME.png. Returns an empty string when both were
// written, else what went wrong.
std::string draw_comparison(const RunFiles& field, const RunFiles& test, const Requirement& requirement,
                            const Comparison& comparison, const std::string& name);

}  // namespace kolmaren::compare
