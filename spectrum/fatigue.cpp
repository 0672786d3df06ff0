#include "spectrum/fatigue.h"

namespace kolmaren::spectrum {

double rayleigh_moment(double exponent) {
  return std::pow(2.0, exponent / 2.0) * std::tgamma(1.0 + exponent / 2.0);
}

double fatigue_constant(double exponent) {
  if (exponent == FATIGUE_EXPONENT_LOW) return FATIGUE_CONSTANT_LOW;
  if (exponent == FATIGUE_EXPONENT_HIGH) return FATIGUE_CONSTANT_HIGH;
  return rayleigh_moment(exponent);
}

double fatigue_per_cycle(double exponent) { return SQRT_HALF_PI * fatigue_constant(exponent) / rayleigh_moment(exponent); }

double fatigue_value(double fn_hz, double seconds, double exponent, double response_grms) {
  // For R > 0: (c)-(d) give C fn T / R^2, (e)-(f) r = (1 / R^2)^((b + 1) / 2),
  // (g) C fn T R^(b - 1) / 2 and (h) the factor sqrt(2 pi) R, so
  // x = C sqrt(pi / 2) fn T R^b (with C = 8: 10.026513 fn T R^4). For R = 0,
  // (c) divides by 0, (f) raises infinity, (g) gives inf / inf and (h) 0 * nan.
  const double s2 = response_grms * response_grms;                // (a) R^2
  const double a2 = 2.0 * s2;                                     // (b) 2 R^2
  double x = (fn_hz * seconds) / s2;                              // (c)
  x = x * fatigue_constant(exponent);                             // (d)
  const double m = (exponent + 1.0) / 2.0;                        // (e)
  const double r = std::pow(2.0 / a2, m);                         // (f)
  x = x / (2.0 * r);                                              // (g)
  return std::sqrt(PI * a2) * x;                                  // (h)
}

}  // namespace kolmaren::spectrum
