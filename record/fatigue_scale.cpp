#include "record/fatigue_scale.h"

#include "spectrum/exact_response.h"

namespace kolmaren::record {

double rainflow_scale(double exponent) { return spectrum::fatigue_per_cycle(exponent); }

}  // namespace kolmaren::record
