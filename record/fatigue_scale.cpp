/*
 * Forwards to spectrum::fatigue_per_cycle for the factor of the given exponent.
 */
#include "record/fatigue_scale.h"

#include "spectrum/fatigue.h"

namespace kolmaren::record {

double rainflow_scale(double exponent) { return spectrum::fatigue_per_cycle(exponent); }

}  // namespace kolmaren::record
