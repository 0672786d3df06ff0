#include "spectrum/sampled_shock.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "spectrum/fatigue.h"
#include "spectrum/rainflow.h"
#include "spectrum/shock_decay.h"

namespace kolmaren::spectrum {
namespace {

using shock_detail::Decay;
using shock_detail::Oscillator;

// Newton steps that refine an extreme between two samples: each one at
// least halves the bracket when it falls outside, and quadratic convergence
// from the cubic's extreme reaches the last digits in two or three.
constexpr int REFINEMENTS = 12;
constexpr double SETTLED = 1e-13;  // of the step, where the refinement stops
// Extremes are first placed on the cubic through y and y' at the step's
// ends. Within a step y is the input's straight line plus a damped
// sinusoid, which that cubic follows to (wd h)^4 / 384 of its amplitude
// (0.04 % at a tenth of the rate, 0.65 % at a fifth). An extreme is
// refined on the exact motion when it reaches EXACT_FRACTION of the largest
// response so far, so that the spectra are exact; where the cubic's error
// exceeds CUBIC_ERROR (above about a 25th of the rate) already from
// NEAR_FRACTION, whose smaller cycles weigh (NEAR_FRACTION)^b = 1e-4 of
// the largest at b = 4 and less above. The smaller extremes keep the
// cubic's: that saves the exact motion's exponential and sines at the
// many small extremes of a measured shock's noise.
constexpr double EXACT_FRACTION = 0.5;
constexpr double NEAR_FRACTION = 0.1;
constexpr double CUBIC_ERROR = 1e-5;
constexpr double CUBIC_DIVISOR = 384.0;  // (wd h)^4 / 384: the cubic's error on a sinusoid
// Natural frequencies advanced together through the samples: their steps
// are independent, so the processor overlaps them.
constexpr std::size_t ROWS_AT_ONCE = 8;
// Sample steps over all rows below which one thread does them all: some
// milliseconds, more than starting threads costs.
constexpr std::size_t THREADED_STEPS = 1 << 20;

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

// The step as a linear map: x1 = phi x0 + g0 u0 + g1 u1 (ramp-invariant),
// its coefficients the exact motion's for unit states and inputs.
struct StepMap {
  double p11, p12, p21, p22;  // phi: (z, v) from (z0, v0)
  double g0z, g0v, g1z, g1v;  // from the input at the step's start and end

  StepMap(const Oscillator& o, double h, double decay, double c, double s) {
    const State z1 = StepMotion(o, {1.0, 0.0}, 0.0, 0.0).at(h, decay, c, s);
    const State v1 = StepMotion(o, {0.0, 1.0}, 0.0, 0.0).at(h, decay, c, s);
    const State u0 = StepMotion(o, {}, 1.0, -1.0 / h).at(h, decay, c, s);
    const State u1 = StepMotion(o, {}, 0.0, 1.0 / h).at(h, decay, c, s);
    p11 = z1.z, p21 = z1.v, p12 = v1.z, p22 = v1.v;
    g0z = u0.z, g0v = u0.v, g1z = u1.z, g1v = u1.v;
  }
  State next(const State& x, double u0, double u1) const {
    return {p11 * x.z + p12 * x.v + g0z * u0 + g1z * u1, p21 * x.z + p22 * x.v + g0v * u0 + g1v * u1};
  }
};

// The extreme of the cubic through y0, y1 with slopes j0, j1 at the ends of
// a step of length h, where j0 and j1 have opposite signs.
double cubic_extreme(double y0, double y1, double j0, double j1, double h) {
  const double d = y0 - y1, a = 6.0 * d + 3.0 * h * (j0 + j1), b = -6.0 * d - 4.0 * h * j0 - 2.0 * h * j1, c = h * j0;
  double s = -c / b;  // the quadratic p'(s) = a s^2 + b s + c, nearly linear
  if (std::abs(a) > 1e-12 * (std::abs(b) + std::abs(c))) {
    const double root = std::sqrt(std::max(0.0, b * b - 4.0 * a * c));
    const double q = -0.5 * (b + (b >= 0.0 ? root : -root));
    const double s1 = q / a, s2 = q != 0.0 ? c / q : s1;
    s = (s1 >= 0.0 && s1 <= 1.0) ? s1 : s2;
  }
  if (!(s >= 0.0 && s <= 1.0)) s = j0 / (j0 - j1);
  const double s2 = s * s, s3 = s2 * s;
  return (2 * s3 - 3 * s2 + 1) * y0 + (s3 - 2 * s2 + s) * h * j0 + (-2 * s3 + 3 * s2) * y1 + (s3 - s2) * h * j1;
}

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

// One natural frequency's response, advanced a sample at a time.
class Lane {
 public:
  Lane(const SampledShock& shock, double fn_hz, double zeta, bool counting)
      : counting_(counting),
        o_(shock_detail::oscillator(fn_hz, zeta)),
        h_(1.0 / shock.rate_hz),
        rate_(shock.rate_hz),
        map_(o_, h_, std::exp(-o_.sigma * h_), std::cos(o_.wd * h_), std::sin(o_.wd * h_)) {
    const double turn = o_.wd * h_;
    exact_from_ = turn * turn * turn * turn / CUBIC_DIVISOR > CUBIC_ERROR ? NEAR_FRACTION : EXACT_FRACTION;
    if (!shock.samples_g.empty()) j0_ = jerk(o_, x_, shock.samples_g.front());
  }

  // From sample k - 1 to k: one exact step; an extreme wherever the jerk,
  // continuous under a straight-line input, changes sign.
  void step(double u0, double u1) {
    const State next = map_.next(x_, u0, u1);
    const double y1 = acceleration(o_, next), j1 = jerk(o_, next, u1);
    if ((j0_ > 0.0) != (j1 > 0.0)) add_extreme(y1, j1, u0, u1);
    largest_z_ = std::max(largest_z_, std::abs(next.z));
    x_ = next;
    y0_ = y1;
    j0_ = j1;
  }

  ShockRow row(const std::vector<double>& exponents);

 private:
  void add_extreme(double y1, double j1, double u0, double u1) {
    double y = cubic_extreme(y0_, y1, j0_, j1, h_);
    if (std::abs(y) >= exact_from_ * largest_y_) {
      y = refined_extreme(StepMotion(o_, x_, u0, (u1 - u0) * rate_), h_, j0_, j1);
    }
    y = j0_ > 0.0 ? std::max({y, y0_, y1}) : std::min({y, y0_, y1});
    largest_y_ = std::max(largest_y_, std::abs(y));
    top_ = std::max(top_, y);
    bottom_ = std::min(bottom_, y);
    if (counting_) keep(y);
  }

  // The history a rainflow count takes, through a hysteresis of DECAYED of
  // the largest response so far: a reversal that turns back by less is
  // left out (and the one it interrupted runs on), as the free decay's
  // cycles below DECAYED are; the measured noise's many small wiggles
  // would otherwise fill the history.
  void keep(double y) {
    const double last = history_.back();
    if (direction_ != 0 && (y - last) * direction_ > 0.0) {
      history_.back() = y;
    } else if (std::abs(y - last) >= DECAYED * largest_y_ && y != last) {
      direction_ = y > last ? 1 : -1;
      history_.push_back(y);
    }
  }

  bool counting_;
  int direction_ = 0;
  double top_ = 0.0, bottom_ = 0.0;
  Oscillator o_;
  double h_, rate_;
  StepMap map_;
  double exact_from_ = 0.0;
  State x_;
  double y0_ = 0.0, j0_ = 0.0, largest_y_ = 0.0, largest_z_ = 0.0;
  std::vector<double> history_ = {0.0};  // from rest
};

ShockRow Lane::row(const std::vector<double>& exponents) {
  const double y_end = acceleration(o_, x_);
  std::vector<double>& history = history_;
  history.push_back(y_end);

  ShockRow row;
  const double top = std::max(top_, y_end), bottom = std::min(bottom_, y_end);
  row.primary_g = std::max(top, -bottom);

  // After the last sample the input is zero: y' = -2 sigma y - w^2 z'.
  const Decay after = shock_detail::free_decay(o_, y_end, -2.0 * o_.sigma * y_end - o_.w * o_.w * x_.v);
  const double second = after.first * after.factor;
  row.residual_g = std::max({std::abs(y_end), std::abs(after.first), std::abs(second)});
  row.positive_g = std::max({top, after.first, second});
  row.negative_g = -std::min({bottom, after.first, second});
  const Decay z_after = shock_detail::free_decay(o_, x_.z, x_.v);
  row.displacement_in = std::max(largest_z_, std::abs(z_after.first)) * G_IN_PER_S2;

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

}  // namespace

std::vector<ShockRow> sampled_shock_rows(const SampledShock& shock, const std::vector<double>& fn_hz, double zeta,
                                         const std::vector<double>& exponents) {
  const std::vector<double>& u = shock.samples_g;
  std::vector<ShockRow> rows(fn_hz.size());
  const auto batch = [&](std::size_t first) {
    std::vector<Lane> lanes;
    const std::size_t end = std::min(fn_hz.size(), first + ROWS_AT_ONCE);
    for (std::size_t r = first; r < end; ++r) lanes.emplace_back(shock, fn_hz[r], zeta, !exponents.empty());
    for (std::size_t k = 1; k < u.size(); ++k) {
      for (Lane& lane : lanes) lane.step(u[k - 1], u[k]);
    }
    for (std::size_t r = first; r < end; ++r) rows[r] = lanes[r - first].row(exponents);
  };
  // Batches shared among the cores where the shock is long enough to pay;
  // each row is computed alone, so the results do not depend on the sharing.
  const std::size_t batches = (fn_hz.size() + ROWS_AT_ONCE - 1) / ROWS_AT_ONCE;
  const std::size_t threads = u.size() * fn_hz.size() < THREADED_STEPS
                                  ? 1
                                  : std::min<std::size_t>(batches, std::max(1u, std::thread::hardware_concurrency()));
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t b = next++; b < batches; b = next++) batch(b * ROWS_AT_ONCE);
  };
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();
  return rows;
}

ShockRow sampled_shock_row(const SampledShock& shock, double fn_hz, double zeta, const std::vector<double>& exponents) {
  return sampled_shock_rows(shock, {fn_hz}, zeta, exponents).front();
}

}  // namespace kolmaren::spectrum
