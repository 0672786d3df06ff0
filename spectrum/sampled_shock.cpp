#include "spectrum/sampled_shock.h"

#include <algorithm>
#include <cmath>

#include "spectrum/fatigue.h"
#include "spectrum/rainflow.h"
#include "spectrum/shock_decay.h"

namespace kolmaren::spectrum {
namespace {

using shock_detail::Decay;
using shock_detail::Oscillator;

// Newton steps that refine an extreme between two samples: each one at
// least halves the bracket when it falls outside, and quadratic convergence
// from the jerk's straight-line zero reaches the last digits in three or four.
constexpr int REFINEMENTS = 12;
constexpr double SETTLED = 1e-13;  // of the step, where the refinement stops

struct State {
  double z = 0.0, v = 0.0;  // relative displacement (G s^2) and velocity (G s)
};

// The exact motion over one sample step of the input c + s t, from a state,
// and its absolute acceleration y, jerk y' and y'' at any time of the step.
class StepMotion {
 public:
  StepMotion(const Oscillator& o, State start, double c, double s) : o_(o), c_(c), s_(s) {
    const double w2 = o.w * o.w;
    beta_ = -s / w2;
    alpha_ = (-c + 2.0 * o.zeta * s / o.w) / w2;
    h0_ = start.z - alpha_;
    k_ = (start.v - beta_ + o.sigma * h0_) / o.wd;
  }

  // The state at t from the decay factor e^(-sigma t) and cos, sin of wd t.
  State at(double t, double decay, double c, double s) const {
    return {alpha_ + beta_ * t + decay * (h0_ * c + k_ * s),
            beta_ + decay * ((o_.wd * k_ - o_.sigma * h0_) * c - (o_.wd * h0_ + o_.sigma * k_) * s)};
  }
  State at(double t) const { return at(t, std::exp(-o_.sigma * t), std::cos(o_.wd * t), std::sin(o_.wd * t)); }

  struct Derivatives {
    double y, jerk, snap;
  };
  Derivatives derivatives(double t) const {
    const State x = at(t);
    const double w2 = o_.w * o_.w;
    const double a = -(c_ + s_ * t) - 2.0 * o_.sigma * x.v - w2 * x.z;  // z''
    const double da = -s_ - 2.0 * o_.sigma * a - w2 * x.v;
    return {-2.0 * o_.sigma * x.v - w2 * x.z, -2.0 * o_.sigma * a - w2 * x.v, -2.0 * o_.sigma * da - w2 * a};
  }

 private:
  Oscillator o_;
  double c_, s_;
  double alpha_ = 0.0, beta_ = 0.0, h0_ = 0.0, k_ = 0.0;
};

double acceleration(const Oscillator& o, const State& x) { return -2.0 * o.sigma * x.v - o.w * o.w * x.z; }
double jerk(const Oscillator& o, const State& x, double u) {
  const double a = -u - 2.0 * o.sigma * x.v - o.w * o.w * x.z;
  return -2.0 * o.sigma * a - o.w * o.w * x.v;
}

// The extreme of y within a step whose jerk goes from j0 at its start to j1
// at its end (of opposite signs): Newton's method on the jerk, kept within
// the bracket by bisection.
double refined_extreme(const StepMotion& motion, double h, double j0, double j1) {
  double lo = 0.0, hi = h;
  double t = h * j0 / (j0 - j1);
  StepMotion::Derivatives d = motion.derivatives(t);
  for (int i = 0; i < REFINEMENTS; ++i) {
    ((d.jerk > 0.0) == (j0 > 0.0) ? lo : hi) = t;
    double next = d.snap != 0.0 ? t - d.jerk / d.snap : 0.5 * (lo + hi);
    if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
    const bool settled = std::abs(next - t) <= SETTLED * h;
    t = next;
    d = motion.derivatives(t);
    if (settled) break;
  }
  return d.y;
}

}  // namespace

ShockRow sampled_shock_row(const SampledShock& shock, double fn_hz, double zeta, const std::vector<double>& exponents) {
  const Oscillator o = shock_detail::oscillator(fn_hz, zeta);
  const double h = 1.0 / shock.rate_hz;
  const double decay = std::exp(-o.sigma * h), cos_h = std::cos(o.wd * h), sin_h = std::sin(o.wd * h);
  const std::vector<double>& u = shock.samples_g;

  // From rest at the first sample (a step of the input there moves neither
  // z nor z'), one exact step per sample interval; an extreme wherever the
  // jerk, continuous under a straight-line input, changes sign.
  std::vector<double> history = {0.0};
  State x;
  double largest_z = 0.0;
  double j0 = u.empty() ? 0.0 : jerk(o, x, u[0]);
  for (std::size_t k = 1; k < u.size(); ++k) {
    const StepMotion motion(o, x, u[k - 1], (u[k] - u[k - 1]) * shock.rate_hz);
    const State next = motion.at(h, decay, cos_h, sin_h);
    const double j1 = jerk(o, next, u[k]);
    if ((j0 > 0.0) != (j1 > 0.0)) {
      const double y = refined_extreme(motion, h, j0, j1);
      const double ends = j0 > 0.0 ? std::max(acceleration(o, x), acceleration(o, next))
                                   : std::min(acceleration(o, x), acceleration(o, next));
      history.push_back(j0 > 0.0 ? std::max(y, ends) : std::min(y, ends));
    }
    largest_z = std::max(largest_z, std::abs(next.z));
    x = next;
    j0 = j1;
  }
  const double y_end = acceleration(o, x);
  history.push_back(y_end);

  ShockRow row;
  double top = 0.0, bottom = 0.0;
  for (const double y : history) {
    top = std::max(top, y);
    bottom = std::min(bottom, y);
  }
  row.primary_g = std::max(top, -bottom);

  // After the last sample the input is zero: y' = -2 sigma y - w^2 z'.
  const Decay after = shock_detail::free_decay(o, y_end, -2.0 * o.sigma * y_end - o.w * o.w * x.v);
  const double second = after.first * after.factor;
  row.residual_g = std::max({std::abs(y_end), std::abs(after.first), std::abs(second)});
  row.positive_g = std::max({top, after.first, second});
  row.negative_g = -std::min({bottom, after.first, second});
  const Decay z_after = shock_detail::free_decay(o, x.z, x.v);
  row.displacement_in = std::max(largest_z, std::abs(z_after.first)) * G_IN_PER_S2;

  row.fatigue.assign(exponents.size(), 0.0);
  if (exponents.empty()) return row;
  const double until = DECAYED * row.maximax_g();
  for (double extreme = after.first; std::abs(extreme) >= until && extreme != 0.0; extreme *= after.factor) {
    history.push_back(extreme);
  }
  RainflowCounter counter(exponents);
  const std::vector<double> turns = shock_detail::reversals(history);
  counter.add_reversals(turns.data(), turns.size());
  counter.finish();
  for (std::size_t j = 0; j < exponents.size(); ++j) {
    row.fatigue[j] = fatigue_per_cycle(exponents[j]) * counter.damage_sums()[j];
  }
  return row;
}

}  // namespace kolmaren::spectrum
