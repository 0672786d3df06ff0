// Log axes that start and end on whole decades, their tic marks, and where a
// panel's legend can sit without hiding a curve.
#pragma once

#include <string>
#include <vector>

#include "page/point.h"

namespace kolmaren::page {

// The axis runs from 10^low to 10^high, high > low.
struct DecadeRange {
  int low = 0;
  int high = 1;
  bool operator==(const DecadeRange&) const = default;
};

// The smallest such range holding every value (all > 0) off the frame.
DecadeRange decade_range(double smallest, double largest);

struct Tic {
  double at;
  std::string label;  // enhanced text; empty for an unlabelled tic
  bool major;
};

// Every decade gets a major tic, so the grid falls on the decades. Labels
// go on every decade while there are few (or always, with
// `label_every_decade`), else on every n-th so that they do not run into
// each other; 2..9 times a decade get minor tics only while each decade is
// wide enough to show them. Every label is a power of ten (10^{2}), the same
// on every axis of the page.
std::vector<Tic> decade_tics(DecadeRange range, bool label_every_decade = false);

// At most this many labelled decades on one axis.
inline constexpr int MAX_LABELLED_DECADES = 8;

enum class Corner { TopLeft, TopRight, BottomRight, BottomLeft };

// A legend's size as fractions of the plot area's width and height.
struct BoxSize {
  double width;
  double height;
};

// A linear axis from low to high with a tic every step.
struct LinearRange {
  double low = 0.0;
  double high = 1.0;
  double step = 1.0;
  bool operator==(const LinearRange&) const = default;
};

// The range with tics on whole multiples of a round step (1, 2 or 5 times a
// power of ten) that holds every value from smallest to largest off the
// frame, in about `tics` steps.
LinearRange linear_range(double smallest, double largest, int tics);

// True when no curve, taken as straight lines between its points on the
// log-log axes, passes through the box in that corner, so the legend fits there.
bool corner_is_free(const std::vector<std::vector<Point>>& curves, DecadeRange x, DecadeRange y,
                    Corner corner, BoxSize box);

// The same with a linear y axis.
bool corner_is_free(const std::vector<std::vector<Point>>& curves, DecadeRange x, LinearRange y,
                    Corner corner, BoxSize box);

}  // namespace kolmaren::page
