// A damped-sine sum pulse: components A e^(-zeta w (t - delay)) sin(w (t -
// delay)) from their delays on, the shape pyrotechnic shocks are
// synthesised from. Its response is that of its samples at
// DAMPED_SINE_SAMPLES_PER_PERIOD of the fastest component (and at least a
// rate that reaches the highest natural frequency), joined by straight
// lines and solved exactly (spectrum/sampled_shock.h), until every
// component has decayed to DECAYED of its amplitude.
#pragma once

#include <vector>

#include "spectrum/sampled_shock.h"

namespace kolmaren::spectrum {

struct DampedSine {
  double freq_hz = 0.0;
  double amplitude_g = 0.0;  // may be negative
  double zeta = 0.0;         // the component's damping ratio, above 0 and below 1
  double delay_s = 0.0;      // 0 or above
};

// Samples per period of the fastest component: a straight line between
// samples follows a sinusoid to within (2 pi / n)^2 / 8 of its amplitude,
// 5e-4 at 100, and its SRS to better than that.
inline constexpr double DAMPED_SINE_SAMPLES_PER_PERIOD = 100.0;

// Why the components cannot be used, or "" when they can.
const char* damped_sines_problem(const std::vector<DampedSine>& components);

// The sum at t seconds, G.
double damped_sines_at(const std::vector<DampedSine>& components, double t);

// The sum's samples from 0 until every component has decayed, at a rate of
// at least DAMPED_SINE_SAMPLES_PER_PERIOD per period of the fastest and
// SAMPLED_REACH_DIVISOR times `highest_fn_hz`.
SampledShock sampled_damped_sines(const std::vector<DampedSine>& components, double highest_fn_hz);

}  // namespace kolmaren::spectrum
