#include "cli/human.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kolmaren::cli {

namespace {

// Below this a value is printed with an exponent: plain notation would
// show more zeros than digits.
constexpr double SMALLEST_PLAIN = 1e-3;
constexpr double SECONDS_PER_MINUTE = 60.0;
constexpr double SECONDS_PER_HOUR = 3600.0;
// A duration reads in the next unit from two of it on.
constexpr double NEXT_UNIT_FROM = 2.0;
constexpr double HZ_PER_KHZ = 1000.0;

}  // namespace

std::string significant(double value, int digits) {
  char text[64];
  if (!std::isfinite(value) || value == 0.0 || std::fabs(value) < SMALLEST_PLAIN) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
  }
  // The places after the point that leave `digits` significant digits, none
  // below the units when the value is larger.
  const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
  const double step = std::pow(10.0, magnitude - digits + 1);
  const double rounded = std::round(value / step) * step;
  const int rounded_magnitude = static_cast<int>(std::floor(std::log10(std::fabs(rounded))));
  const int places = std::max(0, digits - 1 - rounded_magnitude);
  std::snprintf(text, sizeof text, "%.*f", places, rounded);
  std::string shown = text;
  if (shown.find('.') != std::string::npos) {
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.') shown.pop_back();
  }
  return shown;
}

std::string human_duration(double seconds) {
  if (std::fabs(seconds) >= NEXT_UNIT_FROM * SECONDS_PER_HOUR) return significant(seconds / SECONDS_PER_HOUR) + " h";
  if (std::fabs(seconds) >= NEXT_UNIT_FROM * SECONDS_PER_MINUTE) {
    return significant(seconds / SECONDS_PER_MINUTE) + " min";
  }
  return significant(seconds) + " s";
}

std::string human_hours(double seconds) { return significant(seconds / SECONDS_PER_HOUR) + " h"; }

std::string human_frequency(double hz) {
  if (std::fabs(hz) >= HZ_PER_KHZ) return significant(hz / HZ_PER_KHZ) + " kHz";
  return significant(hz) + " Hz";
}

}  // namespace kolmaren::cli
