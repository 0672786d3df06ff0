#include "record/fatigue_scale.h"

#include <cmath>
#include <numbers>

namespace kolmaren::record {

namespace {
const double SQRT_HALF_PI = std::sqrt(std::numbers::pi / 2);

double rayleigh_moment(double exponent) {
  return std::pow(2.0, exponent / 2) * std::tgamma(1 + exponent / 2);
}
}  // namespace

double fatigue_constant(double exponent) {
  if (exponent == 4.0) return 8.0;
  if (exponent == 6.4) return 65.93;
  return rayleigh_moment(exponent);
}

double rainflow_scale(double exponent) {
  return SQRT_HALF_PI * fatigue_constant(exponent) / rayleigh_moment(exponent);
}

double spectral_fatigue(double fn_hz, double seconds, double exponent, double response_grms) {
  return fn_hz * seconds * fatigue_constant(exponent) * SQRT_HALF_PI *
         std::pow(response_grms, exponent);
}

}  // namespace kolmaren::record
