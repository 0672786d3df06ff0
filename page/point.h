// A point of a curve: x and y in the units of its panel's axes.
#pragma once

namespace kolmaren::page {

struct Point {
  double x;
  double y;
};

}  // namespace kolmaren::page
