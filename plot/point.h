// A point of a curve: x and y in the units of its panel's axes.
#pragma once

namespace kolmaren::plot {

struct Point {
  double x;
  double y;
};

}  // namespace kolmaren::plot
