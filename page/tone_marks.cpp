/*
 * Adds tones to a PSD panel as two-point vertical curves whose floor comes from the panel's curves
 * already present, which is why the marks must be added after the PSD curves.
 */
#include "page/tone_marks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "page/axes.h"

namespace kolmaren::page {
namespace {

// Where no curve gives a mark a floor below its top, it rises two decades.
constexpr double BARE_MARK_DECADES = 2.0;

// Stays infinite when no point can be drawn on a log axis, so add_tone_marks falls back to two
// decades under each tone.
double lowest_level(const Panel& panel) {
  double lowest = std::numeric_limits<double>::infinity();
  for (const Curve& curve : panel.curves) {
    for (const Point& p : curve.points) {
      if (drawable_on_log_axis(p.y)) lowest = std::min(lowest, p.y);
    }
  }
  return lowest;
}

}  // namespace

void add_tone_marks(Panel& panel, const std::vector<ToneMark>& tones, const std::string& colour, int dash) {
  const double floor = lowest_level(panel);
  for (const ToneMark& tone : tones) {
    const double top = tone.amplitude_g * tone.amplitude_g / 2.0;
    if (!drawable_on_log_axis(tone.freq_hz) || !drawable_on_log_axis(top)) continue;
    // Example: A = 2 G gives a top of 2 G²; with no curve reaching lower, the bottom is 0.02.
    const double bottom = floor < top ? floor : top * std::pow(10.0, -BARE_MARK_DECADES);
    Curve mark{colour, dash, TONE_MARKER, {{tone.freq_hz, bottom}, {tone.freq_hz, top}}, {{tone.freq_hz, top}}};
    panel.curves.push_back(std::move(mark));
  }
}

void add_tone_key(Panel& panel, const char* words) { panel.key.push_back({words, INK, DASH_SOLID, TONE_MARKER}); }

}  // namespace kolmaren::page
