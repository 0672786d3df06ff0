// The test's kolmaren runs as the profile search and the test's run
// directory take them: kolmaren's parameters for an exponent, Q and
// duration, and a value as the result files print it.
#pragma once

#include "spectrum/analysis.h"

namespace kolmaren::tailor {

// Parameters of a kolmaren run with this exponent menu answer, damping
// (given as Q, as kolmaren's second damping format takes it) and duration.
AnalysisParameters run_parameters(int fatigue_choice, double q, double duration_s);

// A value as the result files print it ("%10.5g"), read back: what every
// reader of the files sees.
double as_printed(double value);

}  // namespace kolmaren::tailor
