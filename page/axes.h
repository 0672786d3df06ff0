// Axes of a page: log axes fitted to the data with a margin, their tic
// marks and labels, and linear axes on round steps (margins in dB).
#pragma once

#include <string>
#include <vector>

#include "page/point.h"

namespace kolmaren::page {

// Values a page draws on a log axis: positive and far enough inside the
// doubles that the axis around them (with its margin) stays finite.
inline constexpr double SMALLEST_DRAWABLE = 1e-300;
inline constexpr double LARGEST_DRAWABLE = 1e300;
bool drawable_on_log_axis(double value);

// A log axis from `low` to `high`, both > 0, high > low.
struct LogRange {
  double low = 1.0;
  double high = 10.0;
  bool operator==(const LogRange&) const = default;
};

// The data's extent widened by a margin on either side (a few per cent of
// the span in decades, at least a fifth of a decade in all), so that no
// curve runs along the frame. Values are clamped to the drawable ones.
LogRange log_range(double smallest, double largest);

struct Tic {
  double at;
  std::string label;  // enhanced text; empty for an unlabelled tic
  bool major;         // major tics carry the heavier grid line
};

// Tics of a log axis with at most `max_labels` labels. Over several decades
// the labels go on every decade, or every 2nd, 5th, 10th ... where there
// are more; the unlabelled decades keep a lighter grid line, and 2..9 times
// a decade get minor tics while decades are few. Over less than two decades
// 2 and 5 times a decade are labelled too. An axis within 0.001 to 100000
// is labelled in plain numbers (20, 0.01), any other in powers of ten.
std::vector<Tic> log_tics(LogRange range, int max_labels);

// At most this many labels on one axis of an ordinary panel.
inline constexpr int MAX_AXIS_LABELS = 8;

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

}  // namespace kolmaren::page
