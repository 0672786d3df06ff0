// The response of a single-degree-of-freedom system to a classical shock
// pulse: its shock response spectrum (SRS) and the fatigue value of the
// response to one shock, on the toolset's convention.
//
// The system starts at rest; the base acceleration u(t) drives the relative
// displacement z (z'' + 2 zeta w z' + w^2 z = -u) and the absolute
// acceleration y = -2 zeta w z' - w^2 z. Each pulse is a few segments on
// which u = c + s t + a sin(W t), each solved exactly: a particular solution
// for that input plus the free decay that meets the state where the segment
// starts. After the pulse the response decays freely, a damped sinusoid
// whose extremes follow one another pi / wd apart, each e^(-zeta w pi / wd)
// of the one before. No time step enters:
// - the largest responses during the pulse (primary) are the extremes of y,
//   located where its derivative changes sign (sampled at 16 points per
//   period of the fastest of fn and the input, then bisected to the last
//   digit), and the segments' ends;
// - the largest after it (residual) are y at the pulse's end and its first
//   two extremes after it, in closed form;
// - the positive and negative spectra are the largest y and the largest -y
//   over both; the maximax is the larger of the two.
// The fatigue value is a rainflow count (ASTM E1049) of the response's
// reversals, the pulse's extremes then the free decay's until its amplitude
// is DECAYED of the largest response, each cycle counting K_b a^b
// (fatigue_per_cycle) as every tonal value does.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace kolmaren::spectrum {

enum class PulseShape { half_sine, sawtooth, trapezoid };

// A classical pulse: peak in G, duration in seconds. The sawtooth rises
// linearly to its peak at the end and drops at once (terminal peak); the
// trapezoid rises over `rise_s`, holds, and falls over `rise_s` again, all
// within `duration_s`.
struct Pulse {
  PulseShape shape = PulseShape::half_sine;
  double peak_g = 0.0;
  double duration_s = 0.0;
  double rise_s = 0.0;  // trapezoid only
};

// The names mission files and options use: "half-sine", "sawtooth", "trapezoid".
const char* pulse_shape_name(PulseShape shape);
std::optional<PulseShape> pulse_shape_named(std::string_view name);

// Why the pulse cannot be used (a peak or duration not a finite number above
// zero, a trapezoid's rise not above zero or its two ramps longer than the
// pulse), or "" when it can.
const char* pulse_problem(const Pulse& pulse);

// What a drop table or shaker must deliver: the pulse's velocity change
// (inch/s, the integral of its acceleration) and the displacement over the
// pulse of a table starting at rest (inch).
double pulse_velocity_change_in_per_s(const Pulse& pulse);
double pulse_displacement_in(const Pulse& pulse);

// The response's amplitude, a fraction of its largest, below which the free
// decay after a shock counts no more cycles: its cycles' share of a fatigue
// value of exponent b is below DECAYED^b, 1e-16 at b = 4.
inline constexpr double DECAYED = 1e-4;

struct ShockRow {
  double positive_g = 0.0;  // largest absolute acceleration, primary and residual
  double negative_g = 0.0;  // largest of its negative, as a positive number
  double primary_g = 0.0;   // largest |y| during the pulse
  double residual_g = 0.0;  // largest |y| after it
  double displacement_in = 0.0;  // largest |z|, inch
  std::vector<double> fatigue;   // one shock's, per exponent in the order given

  double maximax_g() const { return positive_g > negative_g ? positive_g : negative_g; }
};

// One natural frequency's values; zeta below 1.
ShockRow shock_row(const Pulse& pulse, double fn_hz, double zeta, const std::vector<double>& exponents);

}  // namespace kolmaren::spectrum
