// The test's kolmaren runs as the profile search and the test's run
// directory take them: kolmaren's parameters for an exponent, Q and
// duration.
#pragma once

#include "results/row_formats.h"
#include "spectrum/analysis.h"

namespace kolmaren::tailor {

// Parameters of a kolmaren run with this exponent menu answer, damping
// (given as Q, as kolmaren's second damping format takes it) and duration.
AnalysisParameters run_parameters(int fatigue_choice, double q, double duration_s);

// A value as the result files print it, read back: what every reader sees.
using results::as_printed;

}  // namespace kolmaren::tailor
