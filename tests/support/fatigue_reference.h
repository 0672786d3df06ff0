// The fatigue value of one response cycle of amplitude 1 written out from
// its definition, K_b = sqrt(pi/2) C_b / (2^(b/2) Gamma(1 + b/2)) with
// kolmaren's C_b (8 at b = 4, 65.93 at 6.4, the Rayleigh moment otherwise):
// the tests' own reference, apart from the spectrum library's.
#pragma once

#include <cmath>
#include <numbers>

namespace kolmaren::test_support {

inline double fatigue_per_cycle_reference(double b) {
  const double rayleigh = std::pow(2.0, b / 2) * std::tgamma(1 + b / 2);
  const double c = b == 4.0 ? 8.0 : b == 6.4 ? 65.93 : rayleigh;
  return std::sqrt(std::numbers::pi / 2) * c / rayleigh;
}

}  // namespace kolmaren::test_support
