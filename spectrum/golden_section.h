// The largest value of a function over a bracket about its single maximum,
// by golden section: each step keeps the part of the bracket that holds the
// larger of two inner values, shrinking it by the golden ratio.
#pragma once

#include <algorithm>
#include <cmath>

namespace kolmaren::spectrum {

// Golden-section steps for a bracket of a fraction of an octave: 80 shrink
// it by 0.618^80, about 1e-17, past double precision of its ends.
inline constexpr int GOLDEN_STEPS = 80;

template <class Function>
double golden_maximum(const Function& f, double a, double b) {
  const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
  double x1 = b - ratio * (b - a);
  double x2 = a + ratio * (b - a);
  double y1 = f(x1);
  double y2 = f(x2);
  for (int step = 0; step < GOLDEN_STEPS && b - a > 0.0; ++step) {
    if (y1 < y2) {
      a = x1;
      x1 = x2;
      y1 = y2;
      x2 = a + ratio * (b - a);
      y2 = f(x2);
    } else {
      b = x2;
      x2 = x1;
      y2 = y1;
      x1 = b - ratio * (b - a);
      y1 = f(x1);
    }
  }
  return std::max(y1, y2);
}

}  // namespace kolmaren::spectrum
