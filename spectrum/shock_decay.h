// What every shock's response shares once its input has ended: the free
// decay of a single-degree-of-freedom system, whose extremes follow one
// another pi / wd apart, each -e^(-zeta w pi / wd) times the one before,
// and the reversals of a response history that a rainflow count takes.
#pragma once

#include <cmath>
#include <vector>

#include "spectrum/analysis.h"

namespace kolmaren::spectrum::shock_detail {

struct Oscillator {
  double w, zeta, sigma, wd;  // sigma = zeta w, wd = w sqrt(1 - zeta^2)
};

inline Oscillator oscillator(double fn_hz, double zeta) {
  const double w = TWO_PI * fn_hz;
  return {w, zeta, zeta * w, w * std::sqrt(1.0 - zeta * zeta)};
}

// The extremes of a free decay x(t) = e^(-sigma t)(x0 cos wd t + B sin wd t)
// after t = 0 with x(0) = x0, x'(0) = x1: the first at the first zero of
// x' = e^(-sigma t)(x1 cos wd t - (wd x0 + sigma B) sin wd t), then each
// pi / wd later, -e^(-sigma pi / wd) times the one before.
struct Decay {
  double first;   // value at the first extreme after t = 0
  double factor;  // the next extreme is `factor` times the one before (negative)
};

inline Decay free_decay(const Oscillator& o, double x0, double x1) {
  const double b = (x1 + o.sigma * x0) / o.wd;
  double theta = std::atan2(x1, o.wd * x0 + o.sigma * b);
  theta -= std::floor(theta / PI) * PI;
  if (theta <= 0.0) theta += PI;
  const double t = theta / o.wd;
  const double first = std::exp(-o.sigma * t) * (x0 * std::cos(theta) + b * std::sin(theta));
  return {first, -std::exp(-o.sigma * PI / o.wd)};
}

// Keeps the points where the history turns, the first and the last.
inline std::vector<double> reversals(const std::vector<double>& points) {
  std::vector<double> out;
  int direction = 0;
  for (const double p : points) {
    if (out.empty()) {
      out.push_back(p);
      continue;
    }
    if (p == out.back()) continue;
    const int d = p > out.back() ? 1 : -1;
    if (out.size() >= 2 && d == direction) {
      out.back() = p;
    } else {
      out.push_back(p);
      direction = d;
    }
  }
  return out;
}

}  // namespace kolmaren::spectrum::shock_detail
