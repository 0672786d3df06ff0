#include "record/fatigue_scale.h"

#include "spectrum/fatigue.h"

namespace kolmaren::record {

double rainflow_scale(double exponent) {
  return spectrum::SQRT_HALF_PI * spectrum::fatigue_constant(exponent) /
         spectrum::rayleigh_moment(exponent);
}

}  // namespace kolmaren::record
