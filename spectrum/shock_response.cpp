/*
 * Computes shock response values of a damped single-degree-of-freedom system for classical pulses,
 * plus the pulse's own velocity change and displacement. Each pulse is split into segments of
 * input c + s t + a sin(W t), and SegmentMotion solves each one exactly from the state the
 * previous segment ended in, so segments must be taken in order. Extremes of absolute acceleration
 * and relative displacement are found where sampled derivatives change sign, then bisected. After
 * the pulse, the free decay from shock_decay.h supplies the residual extremes, and the whole
 * history of extremes goes to a rainflow count for the fatigue values.
 */
#include "spectrum/shock_response.h"

#include <algorithm>
#include <cmath>

#include "spectrum/analysis.h"
#include "spectrum/exact_response.h"
#include "spectrum/rainflow.h"
#include "spectrum/shock_decay.h"

namespace kolmaren::spectrum {
namespace {

using shock_detail::Decay;
using shock_detail::Oscillator;
using shock_detail::free_decay;
using shock_detail::reversals;

// Samples per period of the fastest motion in a segment when looking for
// the response's extremes: two extremes of a sum of two sinusoids lie at
// least a few samples apart, and each one found is bisected to the last digit.
constexpr double SAMPLES_PER_PERIOD = 16.0;
// Floor on the sign checks per segment, so short or slow segments are still scanned at eight
// points.
constexpr int MIN_SAMPLES = 8;
// Upper bound on halvings; in doubles the loop in add_extremes usually stops sooner, when the
// midpoint can no longer fall strictly between the ends.
constexpr int BISECTIONS = 80;

// Base acceleration c + s t + a sin(W t), G, for 0 <= t <= length_s.
struct Segment {
  double length_s;
  double c, s, a, w_input;

  double input(double t) const { return c + s * t + (a != 0.0 ? a * std::sin(w_input * t) : 0.0); }
};

// Half-sine is one segment whose sine rises from 0 to peak and back over d, because W = pi / d.
// The sawtooth ramps from 0 to peak at d. The trapezoid rises, may stay flat, then falls; for
// example, d = 10 ms and r = 2 ms give 2, 6 and 2 ms. When d == 2r the flat piece is skipped,
// leaving a triangle.
std::vector<Segment> pulse_segments(const Pulse& pulse) {
  const double peak = pulse.peak_g;
  const double d = pulse.duration_s;
  switch (pulse.shape) {
    case PulseShape::half_sine:
      return {{d, 0.0, 0.0, peak, PI / d}};
    case PulseShape::sawtooth:
      return {{d, 0.0, peak / d, 0.0, 0.0}};
    case PulseShape::trapezoid: {
      const double r = pulse.rise_s;
      std::vector<Segment> pieces = {{r, 0.0, peak / r, 0.0, 0.0}};
      if (d - 2.0 * r > 0.0) pieces.push_back({d - 2.0 * r, peak, 0.0, 0.0, 0.0});
      pieces.push_back({r, peak, -peak / r, 0.0, 0.0});
      return pieces;
    }
  }
  // Reached only for a value outside the three shapes; with no segments, shock_row's history stays
  // at rest.
  return {};
}

struct State {
  double z = 0.0, v = 0.0;  // relative displacement (G s^2) and velocity (G s)
};

// The exact motion over one segment from a state: the particular solution
// alpha + beta t + P sin(W t) + Q cos(W t) plus the free decay that meets
// the state at t = 0.
class SegmentMotion {
 public:
  // alpha and beta solve the ramp: z = alpha + beta t in z'' + 2 zeta w z' + w^2 z = -(c + s t)
  // gives beta = -s / w^2 and alpha = (-c - 2 zeta w beta) / w^2. P and Q are the steady sinusoid.
  // h0 and k then fit the free decay so that z(0) = alpha + Q + h0 and v(0) = beta + W P - sigma
  // h0 + wd k match the start state.
  SegmentMotion(const Oscillator& o, const Segment& g, State start) : o_(o), g_(g) {
    const double w2 = o.w * o.w;
    beta_ = -g.s / w2;
    alpha_ = (-g.c + 2.0 * o.zeta * g.s / o.w) / w2;
    if (g.a != 0.0) {
      const double detune = w2 - g.w_input * g.w_input;
      const double drag = 2.0 * o.zeta * o.w * g.w_input;
      const double det = detune * detune + drag * drag;
      p_ = -g.a * detune / det;
      q_ = g.a * drag / det;
    }
    h0_ = start.z - alpha_ - q_;
    const double h1 = start.v - beta_ - g.w_input * p_;
    k_ = (h1 + o.sigma * h0_) / o.wd;
  }

  State at(double t) const {
    const double sin_in = std::sin(g_.w_input * t), cos_in = std::cos(g_.w_input * t);
    const double decay = std::exp(-o_.sigma * t);
    const double c = std::cos(o_.wd * t), s = std::sin(o_.wd * t);
    State state;
    state.z = alpha_ + beta_ * t + p_ * sin_in + q_ * cos_in + decay * (h0_ * c + k_ * s);
    state.v = beta_ + g_.w_input * (p_ * cos_in - q_ * sin_in) +
              decay * ((o_.wd * k_ - o_.sigma * h0_) * c - (o_.wd * h0_ + o_.sigma * k_) * s);
    return state;
  }
  // Absolute acceleration and its derivative.
  double acceleration(double t) const { return acceleration_of(at(t)); }
  // y' = -2 sigma z'' - w^2 v, where z'' = y - input(t) because y is the absolute acceleration, so
  // the input enters here although not in y itself.
  double jerk(double t) const {
    const State state = at(t);
    const double y = acceleration_of(state);
    return -2.0 * o_.sigma * (y - g_.input(t)) - o_.w * o_.w * state.v;
  }
  double acceleration_of(const State& state) const { return -2.0 * o_.sigma * state.v - o_.w * o_.w * state.z; }

 private:
  Oscillator o_;
  Segment g_;
  double alpha_ = 0.0, beta_ = 0.0, p_ = 0.0, q_ = 0.0, h0_ = 0.0, k_ = 0.0;
};

// The interior extremes of f on [0, length] where its derivative df changes
// sign, in time order, each bisected to the last digit.
template <class F, class DF>
void add_extremes(F f, DF df, double length, int samples, std::vector<double>& values) {
  // Only strict sign changes between neighbouring samples count, so two extremes within one sample
  // interval are not seen. The segment's ends are not added; the caller pushes them.
  double t0 = 0.0, d0 = df(0.0);
  for (int k = 1; k <= samples; ++k) {
    const double t1 = length * k / samples;
    const double d1 = df(t1);
    if ((d0 > 0.0 && d1 < 0.0) || (d0 < 0.0 && d1 > 0.0)) {
      double a = t0, b = t1;
      const bool rising = d0 > 0.0;
      for (int i = 0; i < BISECTIONS && b - a > 0.0; ++i) {
        const double m = 0.5 * (a + b);
        if (m <= a || m >= b) break;
        ((df(m) > 0.0) == rising ? a : b) = m;
      }
      // The bracket's better end is kept: the larger for a maximum, the smaller for a minimum.
      values.push_back(rising ? std::max(f(a), f(b)) : std::min(f(a), f(b)));
    }
    t0 = t1;
    d0 = d1;
  }
}

// Example: fn = 100 Hz and a 10 ms half-sine (W / 2 pi = 50 Hz) give ceil(0.01 * 100 * 16) = 16
// samples; fn = 10 Hz gives 0.01 * 50 * 16 = 8.
int samples_for(const Oscillator& o, const Segment& g) {
  const double fastest = std::max(o.w, g.w_input) / TWO_PI;
  return std::max(MIN_SAMPLES, static_cast<int>(std::ceil(g.length_s * fastest * SAMPLES_PER_PERIOD)));
}

}  // namespace

const char* pulse_shape_name(PulseShape shape) {
  switch (shape) {
    case PulseShape::half_sine: return "half-sine";
    case PulseShape::sawtooth: return "sawtooth";
    case PulseShape::trapezoid: return "trapezoid";
  }
  return "";
}

// Exact, case-sensitive match against the names pulse_shape_name gives.
std::optional<PulseShape> pulse_shape_named(std::string_view name) {
  for (const PulseShape shape : {PulseShape::half_sine, PulseShape::sawtooth, PulseShape::trapezoid}) {
    if (name == pulse_shape_name(shape)) return shape;
  }
  return std::nullopt;
}

// An empty string means the pulse is usable. The negated comparisons also reject NaN, and 2 rise
// == duration is allowed.
const char* pulse_problem(const Pulse& pulse) {
  if (!(pulse.peak_g > 0.0) || !std::isfinite(pulse.peak_g)) return "the peak must be a finite number above zero";
  if (!(pulse.duration_s > 0.0) || !std::isfinite(pulse.duration_s)) {
    return "the duration must be a finite number above zero";
  }
  if (pulse.shape == PulseShape::trapezoid) {
    if (!(pulse.rise_s > 0.0) || !std::isfinite(pulse.rise_s)) return "a trapezoid's rise must be a finite number above zero";
    if (!(2.0 * pulse.rise_s <= pulse.duration_s)) return "a trapezoid's rise and fall must fit in its duration";
  }
  return "";
}

// The integral of the input over every segment; the sine part integrates to a (1 - cos W t) / W,
// for example 2 peak d / pi for a whole half-sine.
double pulse_velocity_change_in_per_s(const Pulse& pulse) {
  double velocity = 0.0;
  for (const Segment& g : pulse_segments(pulse)) {
    const double t = g.length_s;
    velocity += g.c * t + g.s * t * t / 2.0;
    if (g.a != 0.0) velocity += g.a * (1.0 - std::cos(g.w_input * t)) / g.w_input;
  }
  return velocity * G_IN_PER_S2;
}

double pulse_displacement_in(const Pulse& pulse) {
  double velocity = 0.0, displacement = 0.0;
  for (const Segment& g : pulse_segments(pulse)) {
    const double t = g.length_s;
    // Updated before velocity so that the velocity reached by earlier segments carries over the
    // whole of this one.
    displacement += velocity * t + g.c * t * t / 2.0 + g.s * t * t * t / 6.0;
    velocity += g.c * t + g.s * t * t / 2.0;
    if (g.a != 0.0) {
      const double w = g.w_input;
      displacement += g.a * (t / w - std::sin(w * t) / (w * w));
      velocity += g.a * (1.0 - std::cos(w * t)) / w;
    }
  }
  return displacement * G_IN_PER_S2;
}

ShockRow shock_row(const Pulse& pulse, double fn_hz, double zeta, const std::vector<double>& exponents) {
  const double w = TWO_PI * fn_hz;
  const Oscillator o{w, zeta, zeta * w, w * std::sqrt(1.0 - zeta * zeta)};

  // The response during the pulse: 0 at rest, the extremes within each
  // segment, each segment's end (where a sawtooth's drop kinks it).
  std::vector<double> history = {0.0};
  double largest_z = 0.0;
  State state;
  // The state carries from one segment into the next, which keeps the motion continuous across the
  // joins.
  for (const Segment& g : pulse_segments(pulse)) {
    const SegmentMotion motion(o, g, state);
    const int samples = samples_for(o, g);
    add_extremes([&](double t) { return motion.acceleration(t); }, [&](double t) { return motion.jerk(t); },
                 g.length_s, samples, history);
    std::vector<double> z_extremes;
    add_extremes([&](double t) { return motion.at(t).z; }, [&](double t) { return motion.at(t).v; }, g.length_s,
                 samples, z_extremes);
    for (const double z : z_extremes) largest_z = std::max(largest_z, std::abs(z));
    state = motion.at(g.length_s);
    // y depends only on the state, so it is continuous at a join, but the jerk can jump there, as
    // at a sawtooth's drop to zero.
    history.push_back(motion.acceleration_of(state));
    largest_z = std::max(largest_z, std::abs(state.z));
  }

  ShockRow row;
  double top = 0.0, bottom = 0.0;
  // top and bottom start at 0, so a response of a single sign still counts the rest value.
  for (const double y : history) {
    top = std::max(top, y);
    bottom = std::min(bottom, y);
  }
  row.primary_g = std::max(top, -bottom);

  // After the pulse: y at its end and the free decay's first two extremes.
  const double y_end = history.back();
  const double jerk_end = -2.0 * o.sigma * y_end - w * w * state.v;  // no input any more
  const Decay decay = free_decay(o, y_end, jerk_end);
  const double second = decay.first * decay.factor;
  // Later decay extremes shrink by |factor| each, so the first two cover both signs.
  row.residual_g = std::max({std::abs(y_end), std::abs(decay.first), std::abs(second)});
  row.positive_g = std::max({top, decay.first, second});
  row.negative_g = -std::min({bottom, decay.first, second});
  const Decay z_decay = free_decay(o, state.z, state.v);
  row.displacement_in = std::max({largest_z, std::abs(z_decay.first)}) * G_IN_PER_S2;

  row.fatigue.assign(exponents.size(), 0.0);
  if (exponents.empty()) return row;
  const double until = DECAYED * row.maximax_g();
  // Decay extremes are appended until they fall below DECAYED of the maximax; for zeta above 0
  // each one is smaller by |factor|, so the loop ends.
  for (double extreme = decay.first; std::abs(extreme) >= until; extreme *= decay.factor) history.push_back(extreme);
  RainflowCounter counter(exponents);
  // Consecutive moves in one direction and repeated values collapse into single reversals before
  // counting.
  const std::vector<double> turns = reversals(history);
  counter.add_reversals(turns.data(), turns.size());
  counter.finish();
  for (std::size_t j = 0; j < exponents.size(); ++j) {
    row.fatigue[j] = fatigue_per_cycle(exponents[j]) * counter.damage_sums()[j];
  }
  return row;
}

}  // namespace kolmaren::spectrum
