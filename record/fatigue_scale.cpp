#include "record/fatigue_scale.h"

#include <cmath>

#include "spectrum/fatigue.h"

namespace kolmaren::record {

namespace {
// The mean of A^b for Rayleigh amplitudes of a unit-RMS process.
double rayleigh_moment(double exponent) {
  return std::pow(2.0, exponent / 2) * std::tgamma(1 + exponent / 2);
}
}  // namespace

double rainflow_scale(double exponent) {
  return spectrum::SQRT_HALF_PI * spectrum::fatigue_constant(exponent) /
         rayleigh_moment(exponent);
}

}  // namespace kolmaren::record
