// The three analysis parameters: duration, fatigue exponent and damping.
#pragma once

#include "dialogue/answers.h"
#include "dialogue/console.h"
#include "spectrum/analysis.h"

namespace kolmaren {

// Asks duration, fatigue exponent and damping (ratio or Q) and fills params.
// Values no analysis can use (a duration of 0 or less, a damping ratio
// outside 0 to 1) are named in the log.
void ask_analysis_parameters(Console& console, AnalysisParameters& params, Answers& answers);

}  // namespace kolmaren
