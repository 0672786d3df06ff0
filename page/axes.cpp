#include "page/axes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace kolmaren::page {
namespace {

// The margin on either side of the data, as a fraction of its span in
// decades, and the narrowest axis in decades (a flat curve gets this much).
constexpr double MARGIN_FRACTION = 0.04;
constexpr double NARROWEST_DECADES = 0.2;

// The farthest an axis reaches, in decades: inside the normal doubles.
constexpr std::array<double, 2> AXIS_END_DECADES = {-307.0, 307.0};

// Plain numbers read better than powers of ten while they are short.
constexpr double PLAIN_LOW = 1e-3;
constexpr double PLAIN_HIGH = 1e5;

// Decades labelled every n-th, n from these.
constexpr std::array<int, 9> DECADE_STEPS = {1, 2, 3, 5, 10, 20, 50, 100, 200};

// Below this many decades, 2..9 times each decade get minor tics.
constexpr double MINOR_TICS_DECADES = 6.0;

// A value a hair off its decade (log10 of 1000 is 2.9999999999999996) is
// still on it.
constexpr double ON_DECADE = 1e-9;

std::string label(double value, int decade, int multiple, bool plain) {
  char text[48];
  if (plain) {
    std::snprintf(text, sizeof text, "%g", value);
  } else if (multiple == 1) {
    std::snprintf(text, sizeof text, "10^{%d}", decade);
  } else {
    std::snprintf(text, sizeof text, "%d·10^{%d}", multiple, decade);
  }
  return text;
}

bool within(double value, LogRange range) {
  return value >= range.low * (1.0 - ON_DECADE) && value <= range.high * (1.0 + ON_DECADE);
}

int floor_mod(int a, int n) { return ((a % n) + n) % n; }

// Labels on 1, 2 and 5 times each decade, or on every multiple where even
// those give fewer than two: an axis of less than two decades.
std::vector<Tic> narrow_tics(LogRange range, bool plain) {
  const int first = static_cast<int>(std::floor(std::log10(range.low)));
  const int last = static_cast<int>(std::ceil(std::log10(range.high)));
  int labelled = 0;
  for (int decade = first; decade <= last; ++decade) {
    for (int m : {1, 2, 5}) labelled += within(m * std::pow(10.0, decade), range) ? 1 : 0;
  }
  const bool every_multiple = labelled < 2;
  std::vector<Tic> tics;
  for (int decade = first; decade <= last; ++decade) {
    const double at = std::pow(10.0, decade);
    for (int m = 1; m <= 9; ++m) {
      if (!within(m * at, range)) continue;
      const bool shown = every_multiple || m == 1 || m == 2 || m == 5;
      tics.push_back({m * at, shown ? label(m * at, decade, m, plain) : std::string(), shown});
    }
  }
  return tics;
}

}  // namespace

bool drawable_on_log_axis(double value) {
  return std::isfinite(value) && value >= SMALLEST_DRAWABLE && value <= LARGEST_DRAWABLE;
}

LogRange log_range(double smallest, double largest) {
  const double low = std::log10(std::clamp(smallest, SMALLEST_DRAWABLE, LARGEST_DRAWABLE));
  const double high = std::log10(std::clamp(largest, SMALLEST_DRAWABLE, LARGEST_DRAWABLE));
  const double centre = (low + high) / 2.0;
  const double span = std::max(high - low, NARROWEST_DECADES);
  const double half = span / 2.0 * (1.0 + 2.0 * MARGIN_FRACTION);
  // The margin stops where the doubles end.
  return {std::pow(10.0, std::max(centre - half, AXIS_END_DECADES.front())),
          std::pow(10.0, std::min(centre + half, AXIS_END_DECADES.back()))};
}

std::vector<Tic> log_tics(LogRange range, int max_labels) {
  const bool plain = range.low >= PLAIN_LOW * (1.0 - ON_DECADE) && range.high <= PLAIN_HIGH * (1.0 + ON_DECADE);
  const int first = static_cast<int>(std::ceil(std::log10(range.low) - ON_DECADE));
  const int last = static_cast<int>(std::floor(std::log10(range.high) + ON_DECADE));
  const int decades = last - first + 1;
  if (decades < 2) return narrow_tics(range, plain);
  int step = DECADE_STEPS.back();
  for (int s : DECADE_STEPS) {
    if ((decades + s - 1) / s <= std::max(max_labels, 1)) {
      step = s;
      break;
    }
  }
  const bool minor = std::log10(range.high / range.low) <= MINOR_TICS_DECADES;
  std::vector<Tic> tics;
  for (int decade = first - 1; decade <= last; ++decade) {
    const double at = std::pow(10.0, decade);
    if (decade >= first) {
      const bool labelled = floor_mod(decade, step) == 0;
      tics.push_back({at, labelled ? label(at, decade, 1, plain) : std::string(), labelled});
    }
    if (!minor) continue;
    for (int m = 2; m <= 9; ++m) {
      if (within(m * at, range)) tics.push_back({m * at, {}, false});
    }
  }
  return tics;
}

LinearRange linear_range(double smallest, double largest, int tics) {
  if (!(largest > smallest)) {
    smallest -= 1.0;
    largest += 1.0;
  }
  const double rough = (largest - smallest) / tics;
  const double decade = std::pow(10.0, std::floor(std::log10(rough)));
  double step = decade;
  for (double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * decade;
    if (step >= rough) break;
  }
  // A value on a tic would sit on the frame: the range takes one step more.
  const double low = (std::floor(smallest / step) - (std::fmod(smallest, step) == 0.0 ? 1.0 : 0.0)) * step;
  const double high = (std::ceil(largest / step) + (std::fmod(largest, step) == 0.0 ? 1.0 : 0.0)) * step;
  return {low, high, step};
}

}  // namespace kolmaren::page
