// The three analysis parameters: duration, fatigue exponent and damping.
#pragma once

#include "dialogue/answer_log.h"
#include "dialogue/console.h"
#include "spectrum/analysis.h"

namespace kolmaren {

// Asks duration, fatigue exponent and damping (ratio or Q) and fills params.
void ask_analysis_parameters(Console& console, AnalysisParameters& params, AnswerLog& log);

}  // namespace kolmaren
