#include "tailor/level_fit.h"

#include <algorithm>
#include <cmath>

namespace kolmaren::tailor {

namespace {

// E_k(d) = integral over t from 0 to 1 of t^(k-1) e^(t d), k = 1, 2, 3: the
// area of a segment and its derivatives in the log of its end values.
struct Moments {
  double e1, e2, e3;
};

Moments exponential_moments(double d) {
  if (std::fabs(d) < 0.5) {
    // Near d = 0 the closed forms cancel; the series sum d^n / (n! (n + k)).
    Moments m{0.0, 0.0, 0.0};
    double power = 1.0;  // d^n / n!
    for (int n = 0; n < 20; ++n) {
      m.e1 += power / (n + 1);
      m.e2 += power / (n + 2);
      m.e3 += power / (n + 3);
      power = power * d / (n + 1);
    }
    return m;
  }
  const double ed = std::exp(d);
  const double e1 = std::expm1(d) / d;
  const double e2 = (ed - e1) / d;
  const double e3 = (ed - 2.0 * e2) / d;
  return {e1, e2, e3};
}

// Area of the whole profile with its gradient and Hessian in u. A segment
// from (x0, u0) to (x1, u1) in (ln f, ln P) has P f = e^((1 - t) a + t b)
// with a = u0 + x0 and b = u1 + x1, so its area is (x1 - x0) e^a E_1(b - a).
struct AreaTerms {
  double area = 0.0;
  std::vector<double> gradient;
  std::vector<double> hessian;  // n by n, row-major
};

AreaTerms area_terms(const std::vector<double>& x, const std::vector<double>& u) {
  const size_t n = u.size();
  AreaTerms terms;
  terms.gradient.assign(n, 0.0);
  terms.hessian.assign(n * n, 0.0);
  for (size_t i = 0; i + 1 < n; ++i) {
    const double width = x[i + 1] - x[i];
    const double a = u[i] + x[i];
    const double b = u[i + 1] + x[i + 1];
    const Moments m = exponential_moments(b - a);
    const double scale = width * std::exp(a);
    terms.area += scale * m.e1;
    terms.gradient[i] += scale * (m.e1 - m.e2);
    terms.gradient[i + 1] += scale * m.e2;
    terms.hessian[i * n + i] += scale * (m.e1 - 2.0 * m.e2 + m.e3);
    terms.hessian[i * n + i + 1] += scale * (m.e2 - m.e3);
    terms.hessian[(i + 1) * n + i] += scale * (m.e2 - m.e3);
    terms.hessian[(i + 1) * n + i + 1] += scale * m.e3;
  }
  return terms;
}

// Slack G_k u - h_k of every bound.
std::vector<double> slacks(const LinearBounds& bounds, const std::vector<double>& u) {
  std::vector<double> c(static_cast<size_t>(bounds.rows));
  for (size_t k = 0; k < c.size(); ++k) {
    double sum = -bounds.h[k];
    for (size_t e = bounds.row_start[k]; e < bounds.row_start[k + 1]; ++e)
      sum += bounds.value[e] * u[bounds.column[e]];
    c[k] = sum;
  }
  return c;
}

// Sum of ln c over the slacks, by one logarithm of their product. Its
// binary exponent is taken apart every few factors, which keeps the product
// of slacks between about 1e-30 and 1e30 within the range of doubles.
double sum_of_logs(const std::vector<double>& c) {
  constexpr size_t FACTORS_PER_RESCALE = 8;
  double mantissa = 1.0;
  long exponent = 0;
  for (size_t k = 0; k < c.size(); ++k) {
    mantissa *= c[k];
    if (k % FACTORS_PER_RESCALE == FACTORS_PER_RESCALE - 1 || k + 1 == c.size()) {
      int e = 0;
      mantissa = std::frexp(mantissa, &e);
      exponent += e;
    }
  }
  return std::log(mantissa) + static_cast<double>(exponent) * std::log(2.0);
}

bool all_positive(const std::vector<double>& c) {
  for (double value : c) {
    if (!(value > 0.0)) return false;
  }
  return true;
}

// Solves A z = r in place for a symmetric positive definite A (Cholesky).
bool solve_spd(std::vector<double> a, std::vector<double>& r) {
  const size_t n = r.size();
  for (size_t j = 0; j < n; ++j) {
    double d = a[j * n + j];
    for (size_t k = 0; k < j; ++k) d -= a[j * n + k] * a[j * n + k];
    if (!(d > 0.0)) return false;
    d = std::sqrt(d);
    a[j * n + j] = d;
    for (size_t i = j + 1; i < n; ++i) {
      double s = a[i * n + j];
      for (size_t k = 0; k < j; ++k) s -= a[i * n + k] * a[j * n + k];
      a[i * n + j] = s / d;
    }
  }
  for (size_t i = 0; i < n; ++i) {
    double s = r[i];
    for (size_t k = 0; k < i; ++k) s -= a[i * n + k] * r[k];
    r[i] = s / a[i * n + i];
  }
  for (size_t i = n; i-- > 0;) {
    double s = r[i];
    for (size_t k = i + 1; k < n; ++k) s -= a[k * n + i] * r[k];
    r[i] = s / a[i * n + i];
  }
  return true;
}

double area_only(const std::vector<double>& x, const std::vector<double>& u) {
  double area = 0.0;
  for (size_t i = 0; i + 1 < u.size(); ++i) {
    const double a = u[i] + x[i];
    const double b = u[i + 1] + x[i + 1];
    area += (x[i + 1] - x[i]) * std::exp(a) * exponential_moments(b - a).e1;
  }
  return area;
}

// The slacks at u, each plus `shift`, into c; false, as soon as one is
// found, where one is not positive.
bool slacks_inside(const LinearBounds& bounds, const std::vector<double>& u, std::vector<double>& c,
                   double shift = 0.0) {
  c.resize(static_cast<size_t>(bounds.rows));
  for (size_t k = 0; k < c.size(); ++k) {
    double sum = -bounds.h[k];
    for (size_t e = bounds.row_start[k]; e < bounds.row_start[k + 1]; ++e)
      sum += bounds.value[e] * u[bounds.column[e]];
    sum += shift;
    if (!(sum > 0.0)) return false;
    c[k] = sum;
  }
  return true;
}

// The barrier function weight area - sum ln(slack), or +inf outside; `c`
// takes the slacks at u, which the next Newton step starts from.
double barrier(const std::vector<double>& x, const LinearBounds& bounds,
               const std::vector<double>& u, double weight, std::vector<double>& c) {
  if (!slacks_inside(bounds, u, c)) return INFINITY;
  return weight * area_only(x, u) - sum_of_logs(c);
}

// The step length along delta at which the first slack c reaches 0 (the
// slacks are affine in u); +inf where none falls.
double longest_inside(const LinearBounds& bounds, const std::vector<double>& c, const std::vector<double>& delta,
                      double shift_rate = 0.0) {
  double longest = INFINITY;
  for (size_t k = 0; k < c.size(); ++k) {
    double rate = shift_rate;
    for (size_t e = bounds.row_start[k]; e < bounds.row_start[k + 1]; ++e)
      rate += bounds.value[e] * delta[bounds.column[e]];
    if (rate < 0.0) longest = std::min(longest, -c[k] / rate);
  }
  return longest;
}

// Lengths this far past longest_inside leave the bounds whatever the
// rounding of the slacks: the backtracking halves them without a trial.
constexpr double CLEARLY_OUTSIDE = 1.0 + 1e-9;

// A bound of two levels (most are: the need at a row between two
// breakpoints, a slope), its -ln(slack) terms added to the gradient and the
// Hessian as the general loop adds them, without its loop.
void add_pair_terms(const LinearBounds& bounds, size_t first, double inverse, size_t n,
                    std::vector<double>& gradient, std::vector<double>& hessian) {
  const size_t i = bounds.column[first];
  const size_t j = bounds.column[first + 1];
  const double a = bounds.value[first];
  const double b = bounds.value[first + 1];
  gradient[i] -= a * inverse;
  hessian[i * n + i] += a * a * inverse * inverse;
  hessian[i * n + j] += a * b * inverse * inverse;
  gradient[j] -= b * inverse;
  hessian[j * n + i] += b * a * inverse * inverse;
  hessian[j * n + j] += b * b * inverse * inverse;
}

// Newton's method on the barrier function for one weight; false when a
// Newton system cannot be solved.
bool minimise_barrier(const std::vector<double>& x, const LinearBounds& bounds,
                      std::vector<double>& u, double weight, double tolerance) {
  const size_t n = u.size();
  constexpr int MAX_NEWTON_STEPS = 60;
  // The slacks at u, kept from the step that reached it.
  std::vector<double> c = slacks(bounds, u);
  std::vector<double> trial_c;
  for (int step = 0; step < MAX_NEWTON_STEPS; ++step) {
    const AreaTerms area = area_terms(x, u);
    std::vector<double> gradient(n), hessian(n * n);
    for (size_t i = 0; i < n; ++i) gradient[i] = weight * area.gradient[i];
    for (size_t i = 0; i < n * n; ++i) hessian[i] = weight * area.hessian[i];
    for (size_t k = 0; k < c.size(); ++k) {
      const double inverse = 1.0 / c[k];
      const size_t first = bounds.row_start[k];
      const size_t end = bounds.row_start[k + 1];
      if (end - first == 2) {
        add_pair_terms(bounds, first, inverse, n, gradient, hessian);
        continue;
      }
      for (size_t e = first; e < end; ++e) {
        const size_t i = bounds.column[e];
        gradient[i] -= bounds.value[e] * inverse;
        for (size_t f = first; f < end; ++f)
          hessian[i * n + bounds.column[f]] += bounds.value[e] * bounds.value[f] * inverse * inverse;
      }
    }
    std::vector<double> delta(n);
    for (size_t i = 0; i < n; ++i) delta[i] = -gradient[i];
    if (!solve_spd(hessian, delta)) return false;
    double decrement = 0.0;  // Newton decrement squared
    for (size_t i = 0; i < n; ++i) decrement -= gradient[i] * delta[i];
    if (decrement / 2.0 < tolerance) return true;
    // Backtracking: stay inside the bounds and descend enough.
    // u lies inside: its barrier from the area and slacks already at hand.
    const double here = weight * area.area - sum_of_logs(c);
    double length = 1.0;
    const double outside = longest_inside(bounds, c, delta) * CLEARLY_OUTSIDE;
    std::vector<double> trial(n);
    for (int halvings = 0; halvings < 60; ++halvings) {
      if (length < outside) {
        for (size_t i = 0; i < n; ++i) trial[i] = u[i] + length * delta[i];
        if (barrier(x, bounds, trial, weight, trial_c) <= here - 0.25 * length * decrement) break;
      }
      length *= 0.5;
    }
    if (length < 1e-15) return true;  // no further descent in reach of doubles
    u = trial;
    c.swap(trial_c);
  }
  return true;
}

// The feasibility problem of strictly_inside: variables (u, s), the
// barrier weight s - sum ln(G u + s - h) plus a small pull towards the
// guess, which keeps directions no bound holds from drifting.
struct Feasibility {
  const LinearBounds& bounds;
  const std::vector<double>& guess;
  static constexpr double PULL = 1e-6;

  std::vector<double> slack(const std::vector<double>& u, double s) const {
    std::vector<double> c = slacks(bounds, u);
    for (double& value : c) value += s;
    return c;
  }
  // The barrier at (u, s), or +inf outside; c takes the slacks.
  double value(const std::vector<double>& u, double s, double weight, std::vector<double>& c) const {
    if (!slacks_inside(bounds, u, c, s)) return INFINITY;
    return value_at(c, u, s, weight);
  }
  // The barrier at (u, s) inside, from its slacks c.
  double value_at(const std::vector<double>& c, const std::vector<double>& u, double s, double weight) const {
    double pull = 0.0;
    for (size_t i = 0; i < u.size(); ++i) pull += (u[i] - guess[i]) * (u[i] - guess[i]);
    return weight * s + 0.5 * PULL * pull - sum_of_logs(c);
  }
};

// Newton steps on the feasibility barrier for one weight; true as soon as
// the shortfall s is below `room` (every bound met with that room);
// `centred` tells whether the steps ended on the barrier's centre.
bool feasibility_steps(const Feasibility& f, std::vector<double>& u, double& s, double weight, double room,
                       bool& centred) {
  centred = false;
  const size_t n = u.size();
  const size_t m = n + 1;  // the levels, then s
  constexpr int MAX_NEWTON_STEPS = 60;
  // The slacks at (u, s), kept from the step that reached it.
  std::vector<double> c = f.slack(u, s);
  std::vector<double> trial_c;
  for (int step = 0; step < MAX_NEWTON_STEPS; ++step) {
    if (s < -room) return true;
    std::vector<double> gradient(m, 0.0), hessian(m * m, 0.0);
    for (size_t i = 0; i < n; ++i) {
      gradient[i] = Feasibility::PULL * (u[i] - f.guess[i]);
      hessian[i * m + i] = Feasibility::PULL;
    }
    gradient[n] = weight;
    for (size_t k = 0; k < c.size(); ++k) {
      const double inverse = 1.0 / c[k];
      const size_t first = f.bounds.row_start[k];
      const size_t end = f.bounds.row_start[k + 1];
      gradient[n] -= inverse;
      hessian[n * m + n] += inverse * inverse;
      for (size_t e = first; e < end; ++e) {
        const size_t i = f.bounds.column[e];
        const double a = f.bounds.value[e] * inverse;
        gradient[i] -= a;
        hessian[i * m + n] += a * inverse;
        hessian[n * m + i] += a * inverse;
        for (size_t g = first; g < end; ++g) hessian[i * m + f.bounds.column[g]] += a * f.bounds.value[g] * inverse;
      }
    }
    std::vector<double> delta(m);
    for (size_t i = 0; i < m; ++i) delta[i] = -gradient[i];
    if (!solve_spd(hessian, delta)) return false;
    double decrement = 0.0;
    for (size_t i = 0; i < m; ++i) decrement -= gradient[i] * delta[i];
    if (decrement / 2.0 < 1e-9) {  // centred: the next weight
      centred = true;
      return false;
    }
    const double here = f.value_at(c, u, s, weight);
    double length = 1.0;
    const double outside = longest_inside(f.bounds, c, delta, delta[n]) * CLEARLY_OUTSIDE;
    std::vector<double> trial(n);
    double trial_s = s;
    for (int halvings = 0; halvings < 60; ++halvings) {
      if (length < outside) {
        for (size_t i = 0; i < n; ++i) trial[i] = u[i] + length * delta[i];
        trial_s = s + length * delta[n];
        if (f.value(trial, trial_s, weight, trial_c) <= here - 0.25 * length * decrement) break;
      }
      length *= 0.5;
    }
    if (length < 1e-15) return false;
    u = trial;
    s = trial_s;
    c.swap(trial_c);
  }
  return false;
}

}  // namespace

std::optional<std::vector<double>> strictly_inside(const LinearBounds& bounds, std::vector<double> guess) {
  if (all_positive(slacks(bounds, guess))) return guess;
  const std::vector<double> c = slacks(bounds, guess);
  double s = 1.0;
  for (double value : c) s = std::max(s, 1.0 - value);
  const std::vector<double> pulled_to = guess;
  const Feasibility f{bounds, pulled_to};
  // Room enough for a barrier start; the bounds' own scale is ln of a level.
  // On the barrier's centre at weight w, no levels have a shortfall below
  // s - rows / w (the barrier's gap), less what the pull moves, under
  // PULL / w times the product of two distances in ln of a level (below
  // 1e-4 for distances under 10 and w of 1 or more): a centre with
  // s - rows / w above ROOM leaves no levels with room, and the search
  // stops there rather than after every stage.
  constexpr double ROOM = 1e-4;
  constexpr double WEIGHT_GROWTH = 10.0;
  constexpr int STAGES = 12;
  const double rows = static_cast<double>(std::max(bounds.rows, 1));
  double weight = 1.0 / rows;
  for (int stage = 0; stage < STAGES; ++stage) {
    bool centred = false;
    if (feasibility_steps(f, guess, s, weight, ROOM, centred) || s < -ROOM) return guess;
    if (centred && weight >= 1.0 && s - rows / weight > ROOM) return std::nullopt;
    weight *= WEIGHT_GROWTH;
  }
  return std::nullopt;
}

void LinearBounds::add_row(std::initializer_list<std::pair<size_t, double>> entries,
                           double bound) {
  for (const auto& [i, coefficient] : entries) {
    if (coefficient == 0.0) continue;
    column.push_back(i);
    value.push_back(coefficient);
  }
  row_start.push_back(column.size());
  h.push_back(bound);
  ++rows;
}

void LinearBounds::add_dense_row(const double* coefficients, double bound) {
  for (int i = 0; i < vars; ++i) {
    if (coefficients[i] == 0.0) continue;
    column.push_back(static_cast<size_t>(i));
    value.push_back(coefficients[i]);
  }
  row_start.push_back(column.size());
  h.push_back(bound);
  ++rows;
}

double profile_area(const std::vector<double>& log_freq, const std::vector<double>& u) {
  return area_only(log_freq, u);
}

std::optional<std::vector<double>> fit_levels(const std::vector<double>& log_freq,
                                              const LinearBounds& bounds,
                                              std::vector<double> start,
                                              double relative_gap, double initial_gap) {
  if (!all_positive(slacks(bounds, start))) return std::nullopt;
  // Interior-point path, started at initial_gap: the weight of the area grows until the bounds' share
  // of the barrier (rows / weight, relative to the area) is negligible.
  const double area0 = profile_area(log_freq, start);
  if (!(area0 > 0.0) || !std::isfinite(area0)) return std::nullopt;
  constexpr double WEIGHT_GROWTH = 50.0;
  // Newton decrement at which a stage counts as centred: it leaves the area
  // above its least by about CENTRING / weight, far below relative_gap.
  constexpr double CENTRING = 1e-5;
  double weight = bounds.rows / (initial_gap * area0);
  std::vector<double> u = std::move(start);
  while (true) {
    const bool last = bounds.rows / weight < relative_gap * area0;
    if (!minimise_barrier(log_freq, bounds, u, weight, CENTRING))
      return std::nullopt;
    if (last) break;
    weight *= WEIGHT_GROWTH;
  }
  return u;
}

}  // namespace kolmaren::tailor
