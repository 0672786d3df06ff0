#include "tailor/test_profile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "results/text.h"
#include "spectrum/decibels.h"
#include "spectrum/exact_response.h"
#include "spectrum/fatigue.h"
#include "spectrum/sweep.h"
#include "tailor/level_fit.h"
#include "tailor/test_parameters.h"

namespace kolmaren::tailor {

namespace {


// Breakpoints closer than this leave a level without a grid point of its
// own between its neighbours: kolmaren's grid has one point per hertz.
constexpr double MIN_SPACING_HZ = 1.0;

// How close to the least area a fit must come: enough to rank candidate
// breakpoint frequencies, to choose among them, and far below a printed digit
// for the levels themselves.
constexpr double RANKING_GAP = 1e-3;
constexpr double SCORING_GAP = 1e-5;
constexpr double REFINING_GAP = 1e-8;
constexpr double WARM_REFINING_GAP = 1e-3;

// The natural frequencies whose requirement counts, and what they need.
struct Judged {
  std::vector<size_t> row;  // in the sweep
  std::vector<double> fn;  // Hz
  std::vector<double> x;   // ln fn
  std::vector<double> r2;  // required R^2 with the safety factor
  std::vector<double> cap;  // R^2 not to exceed, with its aim; +inf: none
  bool capped = false;      // a ceiling holds somewhere
  double max_slope = 0.0;  // steepest d(ln level) / d(ln f) allowed; 0: any
};

// The slope searched for, this far inside the one allowed, so that levels
// written to four digits stay within it.
constexpr double SLOPE_ROOM = 0.99;
// A start this far inside the slope bounds lies strictly within them.
constexpr double SLOPE_START_ROOM = 0.999;

Judged judged_rows(const TailorProblem& problem) {
  Judged j;
  for (size_t r = 0; r < problem.fn.size(); ++r) {
    if (!problem.judged[r]) continue;
    j.row.push_back(r);
    j.fn.push_back(problem.fn[r]);
    j.x.push_back(std::log(problem.fn[r]));
    j.r2.push_back(problem.required_r2[r] * SAFETY_FACTOR);
    const double allowed = r < problem.allowed_r2.size() ? problem.allowed_r2[r] : INFINITY;
    j.cap.push_back(allowed * CEILING_AIM);
    j.capped = j.capped || std::isfinite(allowed);
  }
  // dB per octave as ln of the level per ln of the frequency.
  j.max_slope = problem.max_slope_db_per_octave * std::log(10.0) / (spectrum::POWER_DB * std::log(2.0)) * SLOPE_ROOM;
  return j;
}

// ln of the PSD that Miles' approximation R^2 = (pi/2) fn Q PSD(fn) needs.
std::vector<double> miles_need(const Judged& j, double q) {
  std::vector<double> need(j.fn.size());
  for (size_t k = 0; k < need.size(); ++k)
    need[k] = std::log(j.r2[k] / ((PI / 2.0) * j.fn[k] * q));
  return need;
}

// ln of the PSD at which Miles' approximation reaches each row's ceiling;
// +inf where there is none.
std::vector<double> miles_ceiling(const Judged& j, double q) {
  std::vector<double> ceiling(j.fn.size());
  for (size_t k = 0; k < ceiling.size(); ++k)
    ceiling[k] = std::isfinite(j.cap[k]) ? std::log(j.cap[k] / ((PI / 2.0) * j.fn[k] * q)) : INFINITY;
  return ceiling;
}

// What the profile must follow at the judged rows, as ln of PSD levels: at
// least the floor, at most the ceiling (+inf: none).
struct Need {
  std::vector<double> floor;
  std::vector<double> ceiling;
};

// The need between judged rows, straight on log-log axes, and flat beyond
// the first and the last.
double need_at(const Judged& j, const Need& need_of, double x) {
  const std::vector<double>& need = need_of.floor;
  if (x <= j.x.front()) return need.front();
  if (x >= j.x.back()) return need.back();
  const size_t k = static_cast<size_t>(std::upper_bound(j.x.begin(), j.x.end(), x) - j.x.begin());
  const double t = (x - j.x[k - 1]) / (j.x[k] - j.x[k - 1]);
  return (1.0 - t) * need[k - 1] + t * need[k];
}

// A frequency cut to three significant digits, as a test engineer writes it.
double three_digits(double f) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", f);
  return std::strtod(text, nullptr);
}

// Where breakpoints may go: the natural frequencies inside the band to three
// digits (fine: every one, 1/24 octave apart; coarse: 1/6 octave apart) and
// the fields' own breakpoints in both; the band edges are always used.
struct Candidates {
  std::vector<double> coarse;
  std::vector<double> fine;
  std::vector<double> preferred;  // the fields' breakpoints, sorted
};


constexpr size_t COARSE_STRIDE = 4;             // natural frequencies per coarse step
const double COARSE_STEP = std::pow(2.0, 1.0 / 6.0);  // its ratio of frequencies

Candidates candidate_frequencies(const TailorProblem& problem) {
  Candidates c;
  auto inside = [&](double f) {
    return f >= problem.band_lo_hz + MIN_SPACING_HZ && f <= problem.band_hi_hz - MIN_SPACING_HZ;
  };
  for (size_t r = 0; r < problem.fn.size(); ++r) {
    const double nice = three_digits(problem.fn[r]);
    if (!inside(nice)) continue;
    c.fine.push_back(nice);
    if (r % COARSE_STRIDE == 0) c.coarse.push_back(nice);
  }
  for (double f : problem.preferred_hz) {
    if (!inside(f)) continue;
    c.fine.push_back(f);
    c.coarse.push_back(f);
    c.preferred.push_back(f);
  }
  for (std::vector<double>* list : {&c.coarse, &c.fine, &c.preferred}) {
    std::sort(list->begin(), list->end());
    list->erase(std::unique(list->begin(), list->end()), list->end());
  }
  return c;
}

// The fine candidates less than a coarse step from f.
std::vector<double> near(const Candidates& c, double f) {
  std::vector<double> out;
  for (double candidate : c.fine) {
    if (candidate > f / COARSE_STEP && candidate < f * COARSE_STEP) out.push_back(candidate);
  }
  return out;
}

// Bounds that no segment is steeper than the slope allowed, either way.
void add_slope_bounds(LinearBounds& b, const std::vector<double>& x, double max_slope) {
  if (!(max_slope > 0.0)) return;
  for (size_t i = 0; i + 1 < x.size(); ++i) {
    const double most = max_slope * (x[i + 1] - x[i]);
    b.add_row({{i, 1.0}, {i + 1, -1.0}}, -most);
    b.add_row({{i, -1.0}, {i + 1, 1.0}}, -most);
  }
}

// The least levels on or above `u` whose segments are strictly less steep
// than the slope allowed: the upper envelope of cones of a slightly smaller
// slope from every level. Every other bound rises with the levels, so a
// start that met them still does.
std::vector<double> within_slopes(const std::vector<double>& u, const std::vector<double>& x, double max_slope) {
  if (!(max_slope > 0.0)) return u;
  const double c = max_slope * SLOPE_START_ROOM;
  std::vector<double> v(u.size());
  for (size_t i = 0; i < u.size(); ++i) {
    v[i] = u[i];
    for (size_t k = 0; k < u.size(); ++k) v[i] = std::max(v[i], u[k] - c * std::abs(x[i] - x[k]));
  }
  return v;
}

// Bounds that the profile through `x` lies on or above the need at every
// judged row and at every breakpoint.
LinearBounds need_bounds(const std::vector<double>& x, const Judged& j,
                         const Need& need) {
  LinearBounds b;
  b.vars = static_cast<int>(x.size());
  const size_t n = x.size();
  auto add_row = [&](size_t seg, double t, double value) {
    b.add_row({{seg, 1.0 - t}, {seg + 1, t}}, value);
  };
  size_t seg = 0;
  for (size_t k = 0; k < j.x.size(); ++k) {
    while (seg + 2 < n && j.x[k] > x[seg + 1]) ++seg;
    const double t = std::clamp((j.x[k] - x[seg]) / (x[seg + 1] - x[seg]), 0.0, 1.0);
    add_row(seg, t, need.floor[k]);
    if (std::isfinite(need.ceiling[k])) b.add_row({{seg, t - 1.0}, {seg + 1, -t}}, -need.ceiling[k]);
  }
  for (size_t i = 0; i < n; ++i) {
    if (i + 1 < n) add_row(i, 0.0, need_at(j, need, x[i]));
    else add_row(i - 1, 1.0, need_at(j, need, x[i]));
  }
  add_slope_bounds(b, x, j.max_slope);
  return b;
}

// A start strictly inside the need bounds: every level a little above the
// largest need of the segments on either side of it.
std::vector<double> start_above_need(const std::vector<double>& x, const Judged& j,
                                     const Need& need) {
  std::vector<double> u(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    const double lo = x[i > 0 ? i - 1 : 0];
    const double hi = x[i + 1 < x.size() ? i + 1 : i];
    double top = std::max(need_at(j, need, lo), std::max(need_at(j, need, x[i]), need_at(j, need, hi)));
    for (size_t k = 0; k < j.x.size(); ++k) {
      if (j.x[k] >= lo && j.x[k] <= hi) top = std::max(top, need.floor[k]);
    }
    u[i] = top + 0.01;
  }
  return u;
}

struct Fit {
  std::vector<double> freq;  // breakpoint frequencies, Hz
  std::vector<double> u;     // ln of the levels
  double area = INFINITY;
};

// A field's own breakpoint is taken over a frequency of the grid when it
// costs less than this share of the area: published profiles come back
// with their own breakpoints.
constexpr double PREFERENCE = 0.002;

double ranked_area(const Candidates& c, const Fit& fit, double added) {
  const bool preferred = std::binary_search(c.preferred.begin(), c.preferred.end(), added);
  return preferred ? fit.area * (1.0 - PREFERENCE) : fit.area;
}

std::vector<double> logs(const std::vector<double>& values) {
  std::vector<double> out(values.size());
  for (size_t i = 0; i < values.size(); ++i) out[i] = std::log(values[i]);
  return out;
}

Fit fit_to_need(const std::vector<double>& freq, const Judged& j, const Need& need, double gap,
                const std::vector<double>* warm_start = nullptr);

// How far, as ln of a level, the profile through (x, u) runs above the
// ceiling at its worst row; at most 0 where it keeps below.
double overshoot(const std::vector<double>& x, const std::vector<double>& u, const Judged& j, const Need& need) {
  double worst = -INFINITY;
  size_t seg = 0;
  for (size_t k = 0; k < j.x.size(); ++k) {
    while (seg + 2 < x.size() && j.x[k] > x[seg + 1]) ++seg;
    const double t = std::clamp((j.x[k] - x[seg]) / (x[seg + 1] - x[seg]), 0.0, 1.0);
    worst = std::max(worst, (1.0 - t) * u[seg] + t * u[seg + 1] - need.ceiling[k]);
  }
  return worst;
}

// Breakpoints at which no levels keep between the floor and the ceiling:
// the least area on the floor alone, its area weighed up by how far it
// runs above the ceiling, so that the choice of breakpoints moves towards
// ones that can follow both.
constexpr double OVERSHOOT_WEIGHT = 20.0;  // per unit of ln level above the ceiling

Fit over_ceiling_fit(const std::vector<double>& freq, const Judged& j, const Need& need, double gap) {
  Judged floor_only = j;
  floor_only.capped = false;
  const Need floor{need.floor, std::vector<double>(need.floor.size(), INFINITY)};
  Fit fit = fit_to_need(freq, floor_only, floor, gap);
  if (fit.u.empty()) return fit;
  fit.area *= std::exp(OVERSHOOT_WEIGHT * std::max(overshoot(logs(freq), fit.u, j, need), 0.0));
  return fit;
}

Fit fit_to_need(const std::vector<double>& freq, const Judged& j, const Need& need, double gap,
                const std::vector<double>* warm_start) {
  Fit fit;
  fit.freq = freq;
  const std::vector<double> x = logs(freq);
  constexpr double WARM_GAP = 0.01;  // a warm start is about this far from the least area
  const LinearBounds bounds = need_bounds(x, j, need);
  std::optional<std::vector<double>> start =
      within_slopes(warm_start != nullptr ? *warm_start : start_above_need(x, j, need), x, j.max_slope);
  // Between a floor and a ceiling, the start above the floor may be above
  // the ceiling too.
  if (j.capped) start = strictly_inside(bounds, *start);
  if (!start) return j.capped ? over_ceiling_fit(freq, j, need, gap) : fit;
  const auto u = fit_levels(x, bounds, *start, gap, warm_start != nullptr ? WARM_GAP : 1.0);
  if (!u) return fit;
  fit.u = *u;
  fit.area = profile_area(x, fit.u);
  return fit;
}

bool spaced(const std::vector<double>& freq, double candidate) {
  for (double existing : freq) {
    if (std::fabs(existing - candidate) < MIN_SPACING_HZ) return false;
  }
  return true;
}

std::vector<double> with_breakpoint(std::vector<double> freq, double candidate) {
  freq.insert(std::upper_bound(freq.begin(), freq.end(), candidate), candidate);
  return freq;
}

// Levels for `fit` with a breakpoint added at `candidate`: the same profile,
// the new level lifted onto the need where the line runs below it, so that
// the start lies strictly inside the new bounds.
std::vector<double> warm_levels(const Fit& fit, double candidate, const Judged& j,
                                const Need& need) {
  const size_t at = static_cast<size_t>(
      std::upper_bound(fit.freq.begin(), fit.freq.end(), candidate) - fit.freq.begin());
  const double x0 = std::log(fit.freq[at - 1]);
  const double x1 = std::log(fit.freq[at]);
  const double xc = std::log(candidate);
  const double t = (xc - x0) / (x1 - x0);
  const double on_line = (1.0 - t) * fit.u[at - 1] + t * fit.u[at];
  std::vector<double> u = fit.u;
  u.insert(u.begin() + static_cast<std::ptrdiff_t>(at),
           std::max(on_line, need_at(j, need, xc) + 1e-3));
  return u;
}

// The breakpoint frequency that `grown` has and `fit` has not.
double added_frequency(const Fit& fit, const Fit& grown) {
  return *std::find_if(grown.freq.begin(), grown.freq.end(), [&](double f) {
    return std::find(fit.freq.begin(), fit.freq.end(), f) == fit.freq.end();
  });
}

// The best breakpoint to add to `best` among `list`, ranked roughly; an
// empty fit when none can be added.
Fit best_insertion(const Fit& best, const std::vector<double>& list, const Candidates& candidates,
                   const Judged& j, const Need& need) {
  Fit next;
  double next_rank = INFINITY;
  for (double c : list) {
    if (!spaced(best.freq, c)) continue;
    const std::vector<double> start = warm_levels(best, c, j, need);
    Fit trial = fit_to_need(with_breakpoint(best.freq, c), j, need, RANKING_GAP, &start);
    const double rank = ranked_area(candidates, trial, c);
    if (rank < next_rank) {
      next = trial;
      next_rank = rank;
    }
  }
  return next;
}

// Breakpoint i of `best` moved to its best place among `list` between its
// neighbours, when that lowers the area.
void improve_position(Fit& best, size_t i, const std::vector<double>& list, const Candidates& candidates,
                      const Judged& j, const Need& need) {
  std::vector<double> others = best.freq;
  others.erase(others.begin() + static_cast<std::ptrdiff_t>(i));
  double best_rank = ranked_area(candidates, best, best.freq[i]);
  for (double c : list) {
    if (c <= others[i - 1] || c >= others[i] || c == best.freq[i]) continue;
    if (!spaced(others, c)) continue;
    Fit trial = fit_to_need(with_breakpoint(others, c), j, need, RANKING_GAP);
    if (ranked_area(candidates, trial, c) < best_rank * (1.0 - RANKING_GAP)) {
      trial = fit_to_need(trial.freq, j, need, SCORING_GAP);
      const double rank = ranked_area(candidates, trial, c);
      if (rank < best_rank) {
        best = trial;
        best_rank = rank;
      }
    }
  }
}

// Breakpoint frequencies by greedy insertion: from the band edges alone, add
// the candidate that lowers the area under the need most (searched coarse,
// then fine around the best), while one still saves enough; then move each
// inner breakpoint to its best place between its neighbours.
Fit select_breakpoints(double lo, double hi, const Candidates& candidates, const Judged& j,
                       const Need& need, int max_breakpoints) {
  Fit best = fit_to_need({lo, hi}, j, need, SCORING_GAP);
  if (best.u.empty()) return best;
  constexpr double WORTHWHILE = 0.01;  // relative area one more breakpoint must save
  while (static_cast<int>(best.freq.size()) < max_breakpoints) {
    Fit next = best_insertion(best, candidates.coarse, candidates, j, need);
    if (next.u.empty()) break;
    const double coarse_choice = added_frequency(best, next);
    const Fit finer = best_insertion(best, near(candidates, coarse_choice), candidates, j, need);
    if (!finer.u.empty() && ranked_area(candidates, finer, added_frequency(best, finer)) <
                                ranked_area(candidates, next, coarse_choice))
      next = finer;
    next = fit_to_need(next.freq, j, need, SCORING_GAP);
    if (!(next.area < best.area * (1.0 - WORTHWHILE))) break;
    best = next;
  }
  for (size_t i = 1; i + 1 < best.freq.size(); ++i) {
    improve_position(best, i, candidates.coarse, candidates, j, need);
    improve_position(best, i, near(candidates, best.freq[i]), candidates, j, need);
  }
  return best;
}

std::vector<Breakpoint> breakpoints_of(const std::vector<double>& freq,
                                       const std::vector<double>& u) {
  std::vector<Breakpoint> bp(freq.size());
  for (size_t i = 0; i < freq.size(); ++i) bp[i] = {freq[i], std::exp(u[i])};
  return bp;
}

// The largest ln(required / reached) over the judged rows: above 0 where the
// profile falls short.
double worst_shortfall(const Judged& j, const std::vector<double>& r2) {
  double worst = -INFINITY;
  for (size_t k = 0; k < r2.size(); ++k) worst = std::max(worst, std::log(j.r2[k] / r2[k]));
  return worst;
}

// The real response of a profile at the judged rows, counted: exact (the
// derivatives come with it) or by kolmaren's grid sum.
class Analyst {
 public:
  Analyst(const Judged& j, double zeta, bool exact) : j_(j), zeta_(zeta), exact_(exact) {}
  std::vector<double> response_squares(const std::vector<Breakpoint>& profile) {
    ++count_;
    if (exact_) {
      exact_squares_ = exact_squares(psd_of(profile));
      return exact_squares_.value;
    }
    probe_.set_profile(profile);
    return probe_.response_squares(j_.fn, zeta_);
  }
  // Gradients at the profile last given to response_squares.
  std::vector<double> gradients() {
    ++count_;
    if (exact_) return exact_squares_.gradient;
    return probe_.response_square_gradients(j_.fn, zeta_);
  }
  int count() const { return count_; }

 private:
  // A level run off to 0 or to no finite value (the search's refinement can
  // send one there) has no integral: NaN, which meets no requirement and no
  // ceiling.
  spectrum::ResponseSquares exact_squares(const std::vector<spectrum::PsdBreakpoint>& psd) const {
    if (*spectrum::psd_problem(psd) != '\0') {
      return {std::vector<double>(j_.fn.size(), NAN), std::vector<double>(j_.fn.size() * psd.size(), NAN)};
    }
    return spectrum::exact_response_squares(spectrum::LogLogPsd(psd), j_.fn, zeta_);
  }

  const Judged& j_;
  double zeta_;
  bool exact_;
  ResponseProbe probe_;
  spectrum::ResponseSquares exact_squares_;
  int count_ = 0;
};

// Raises every level by the same factor until no judged row falls short:
// the response squared grows with it in proportion.
std::vector<double> lift_to_requirement(Analyst& analyst, const Judged& j,
                                        const std::vector<double>& freq, std::vector<double> u,
                                        std::vector<double>& r2) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    r2 = analyst.response_squares(breakpoints_of(freq, u));
    const double shortfall = worst_shortfall(j, r2);
    if (!(shortfall > 0.0)) break;
    for (double& level : u) level += shortfall * (1.0 + 1e-9) + 1e-12;
  }
  return u;
}

// How far the response runs above its ceiling at worst, as ln of R^2: at
// most 0 where every row keeps below it.
double worst_excess(const Judged& j, const std::vector<double>& r2) {
  double worst = -INFINITY;
  for (size_t k = 0; k < r2.size(); ++k) worst = std::max(worst, std::log(r2[k] / j.cap[k]));
  return worst;
}

// The tangent bounds of one refinement step at u, where the response
// squared is r2 and its gradients g: on or above the requirement, and
// below the ceiling where there is one (there the tangent is a guide, not
// a guarantee, since it lies below the response).
LinearBounds tangent_bounds(const Judged& j, const std::vector<double>& x, const std::vector<double>& u,
                            const std::vector<double>& r2, const std::vector<double>& g) {
  const size_t n = u.size();
  LinearBounds bounds;
  bounds.vars = static_cast<int>(n);
  std::vector<double> row(n);
  for (size_t k = 0; k < j.r2.size(); ++k) {
    double tangent_at_u = 0.0;
    for (size_t i = 0; i < n; ++i) {
      row[i] = g[k * n + i] / j.r2[k];
      tangent_at_u += g[k * n + i] * u[i];
    }
    bounds.add_dense_row(row.data(), (j.r2[k] - r2[k] + tangent_at_u) / j.r2[k]);
    if (!std::isfinite(j.cap[k])) continue;
    for (size_t i = 0; i < n; ++i) row[i] = -g[k * n + i] / j.cap[k];
    bounds.add_dense_row(row.data(), (r2[k] - tangent_at_u - j.cap[k]) / j.cap[k]);
  }
  add_slope_bounds(bounds, x, j.max_slope);
  return bounds;
}

// A refinement step from u towards `next`: the whole way where it keeps
// below the ceilings, else part of it. Both ends meet the requirement's
// tangent bounds, and so does every point between; the response squared
// is convex, so that near u it stays below a ceiling u is below. Empty when
// no part of the way lowers the area (or, from above a ceiling, the excess).
std::vector<double> step_towards(Analyst& analyst, const Judged& j, const std::vector<double>& freq,
                                 const std::vector<double>& u, double area, double excess,
                                 const std::vector<double>& next, std::vector<double>& next_r2) {
  const std::vector<double> x = logs(freq);
  constexpr int PARTS = 6;  // the step halved at most this many times
  double t = 1.0;
  for (int part = 0; part <= PARTS; ++part, t *= 0.5) {
    std::vector<double> trial = next;
    if (part > 0) {
      for (size_t i = 0; i < u.size(); ++i) trial[i] = u[i] + t * (next[i] - u[i]);
    }
    trial = lift_to_requirement(analyst, j, freq, trial, next_r2);
    const double trial_excess = j.capped ? worst_excess(j, next_r2) : -INFINITY;
    if (excess > 0.0 ? trial_excess < excess : trial_excess <= 0.0 && profile_area(x, trial) < area) return trial;
    if (!j.capped) break;
  }
  return {};
}

// Refinement with the response as judged. The response squared is a sum of
// grid levels (or, exactly, a quadrature's positive sum of PSD values), each
// an exponential of an affine function of the log levels, so it is convex in them and its tangent plane lies below it: a profile that
// meets the tangent bounds meets the requirement. Each step minimises the
// area within the tangent bounds at the current profile, raising levels
// where the margin falls short and lowering them where it is wasted, and
// never leaves the levels that meet the requirement. Ceilings, where there
// are any, are kept by shortening a step that would cross one.
std::vector<double> refine_with_analysis(Analyst& analyst, const Judged& j,
                                         const std::vector<double>& freq, std::vector<double> u) {
  const std::vector<double> x = logs(freq);
  std::vector<double> r2;
  u = lift_to_requirement(analyst, j, freq, u, r2);
  double area = profile_area(x, u);
  double excess = j.capped ? worst_excess(j, r2) : -INFINITY;
  constexpr int MAX_STEPS = 40;
  constexpr double CONVERGED = 1e-6;  // relative area gained by one more step
  for (int step = 0; step < MAX_STEPS; ++step) {
    const LinearBounds bounds = tangent_bounds(j, x, u, r2, analyst.gradients());
    std::vector<double> start = u;
    for (double& level : start) level += 1e-6;
    std::optional<std::vector<double>> inside = within_slopes(start, x, j.max_slope);
    if (j.capped) inside = strictly_inside(bounds, *inside);
    // The current levels are the last step's least area: near this one's.
    const auto next = inside ? fit_levels(x, bounds, *inside, REFINING_GAP, WARM_REFINING_GAP) : std::nullopt;
    if (!next) break;
    std::vector<double> next_r2;
    const std::vector<double> taken = step_towards(analyst, j, freq, u, area, excess, *next, next_r2);
    if (taken.empty()) {
      analyst.response_squares(breakpoints_of(freq, u));  // back to the kept profile
      break;
    }
    const double next_area = profile_area(x, taken);
    const bool converged = excess <= 0.0 && next_area > area * (1.0 - CONVERGED);
    u = taken;
    r2 = next_r2;
    area = next_area;
    excess = j.capped ? worst_excess(j, r2) : -INFINITY;
    if (converged) break;
  }
  return u;
}

// The need a profile would have had to follow to meet the requirement
// exactly: its own level at each row, corrected by the row's shortfall or
// waste.
Need corrected_need(const Judged& j, const std::vector<Breakpoint>& profile, const std::vector<double>& r2) {
  Need need{std::vector<double>(j.fn.size()), std::vector<double>(j.fn.size(), INFINITY)};
  for (size_t k = 0; k < j.fn.size(); ++k) {
    const double level = std::log(profile_level(profile, j.fn[k]));
    need.floor[k] = level + std::log(j.r2[k] / r2[k]);
    if (std::isfinite(j.cap[k])) need.ceiling[k] = level + std::log(j.cap[k] / r2[k]);
  }
  return need;
}

// A level as a test engineer writes it: to a few significant digits, to
// the nearest or up, so that the profile stays on or above what it must be.
std::string level_text(double level, int digits, bool up) {
  const double unit = std::pow(10.0, std::floor(std::log10(level)) - (digits - 1));
  const double units = up ? std::ceil(level / unit * (1.0 - 1e-12)) : std::round(level / unit);
  char text[32];
  std::snprintf(text, sizeof text, "%.*g", digits, units * unit);
  return text;
}

std::string freq_text(double freq) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", freq);
  return text;
}

// The exact response reaches the requirement (with the search's aim) at
// every judged row: every metric the judge takes from it follows.
bool exact_values_meet(Analyst& analyst, const Judged& j, const std::vector<Breakpoint>& profile) {
  const std::vector<double> r2 = analyst.response_squares(profile);
  for (size_t k = 0; k < r2.size(); ++k) {
    if (!(r2[k] >= j.r2[k])) return false;
  }
  return true;
}

// Every fatigue value and response of the profile, as the result files
// print them, reach their requirements. The response's is derived from
// printed values by a division: its last bits may differ.
bool printed_values_meet(Analyst& analyst, const Judged& j, const TailorProblem& problem,
                         const std::vector<Breakpoint>& profile) {
  constexpr double ARITHMETIC_SLACK = 1e-12;
  const std::vector<double> r2 = analyst.response_squares(profile);
  for (size_t k = 0; k < r2.size(); ++k) {
    const double response = std::sqrt(r2[k]);  // as the sweep takes it
    if (!(as_printed(response) >= problem.required_response[j.row[k]] * (1.0 - ARITHMETIC_SLACK)))
      return false;
    for (size_t e = 0; e < problem.runs.size(); ++e) {
      const double printed = as_printed(spectrum::fatigue_value(j.fn[k], problem.runs[e].duration, problem.runs[e].fatigue_exponent, response));
      if (!(printed >= problem.required_fatigue[e][j.row[k]])) return false;
    }
  }
  return true;
}

// The breakpoints meet the requirement as they will be judged: exactly, or
// as the result files print their values.
bool written_values_meet(Analyst& analyst, const Judged& j, const TailorProblem& problem,
                         const std::vector<Breakpoint>& profile) {
  return problem.exact ? exact_values_meet(analyst, j, profile) : printed_values_meet(analyst, j, problem, profile);
}

void set_text(TestProfile& written, const std::vector<Breakpoint>& profile, int digits, bool up,
              double raise) {
  written.breakpoints.clear();
  written.freq_text.clear();
  written.level_text.clear();
  for (const Breakpoint& bp : profile) {
    written.freq_text.push_back(freq_text(bp.freq_hz));
    written.level_text.push_back(level_text(bp.level * raise, digits, up));
    written.breakpoints.push_back({std::strtod(written.freq_text.back().c_str(), nullptr),
                                std::strtod(written.level_text.back().c_str(), nullptr)});
  }
}

// The breakpoints in writing, read back as kolmaren reads them: three
// significant digits where they meet the requirement as judged, else four, to the
// nearest or else up, else raised as a whole until they do.
bool write_down(Analyst& analyst, const Judged& j, const TailorProblem& problem,
                const std::vector<Breakpoint>& profile, TestProfile& written) {
  const struct {
    int digits;
    bool up;
  } writings[] = {{3, false}, {4, false}, {4, true}};
  for (const auto& w : writings) {
    set_text(written, profile, w.digits, w.up, 1.0);
    if (written_values_meet(analyst, j, problem, written.breakpoints)) return true;
  }
  double raise = 1.0;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::vector<double> r2 = analyst.response_squares(written.breakpoints);
    raise *= std::exp(std::max(worst_shortfall(j, r2), 0.0)) * 1.0001;
    set_text(written, profile, 4, true, raise);
    if (written_values_meet(analyst, j, problem, written.breakpoints)) return true;
  }
  return false;
}

TestProfile refusal(std::string reason) {
  TestProfile written;
  written.reason = std::move(reason);
  return written;
}

// No profile keeps within the ceilings: at `fn_hz` already the requirement
// lies above its ceiling (0: the profile's shape cannot follow them).
TestProfile ceiling_refusal(const TailorProblem& problem, double fn_hz) {
  TestProfile written = refusal(
      fn_hz > 0.0 ? results::formatted("at %.2f Hz the requirement asks for more than the over-test limit allows", fn_hz)
                  : "no profile of " + std::to_string(problem.max_breakpoints) +
                        " breakpoints was found that meets the requirement within the over-test limit");
  written.over_ceiling = true;
  return written;
}

// What makes a problem impossible before any search: too few breakpoints, a
// band the grid cannot hold, nothing to judge, a requirement not finite.
std::string problem_fault(const TailorProblem& problem, const Judged& j) {
  if (problem.max_breakpoints < 2) return "a profile needs at least 2 breakpoints";
  if (!(problem.band_hi_hz - problem.band_lo_hz >= 2.0 * MIN_SPACING_HZ))
    return "the band is too narrow for kolmaren's 1 Hz grid";
  if (problem.band_hi_hz - problem.band_lo_hz > MAX_POINTS - 1.0)
    return "the band is wider than the 4999 Hz kolmaren's grid holds";
  if (j.fn.empty()) return "no natural frequency lies within the band";
  for (double r2 : j.r2) {
    if (!(r2 > 0.0) || !std::isfinite(r2))
      return "the fields' fatigue values give no finite, positive requirement";
  }
  if (!(problem.damping_ratio > 0.0) || !(problem.q > 0.0)) return "the damping is not positive";
  return "";
}

}  // namespace

TestProfile tailor_test_profile(const TailorProblem& problem) {
  const Judged j = judged_rows(problem);
  const std::string fault = problem_fault(problem, j);
  if (!fault.empty()) return refusal(fault);
  const Candidates candidates = candidate_frequencies(problem);
  Analyst analyst(j, problem.damping_ratio, problem.exact);

  // First guess by Miles' approximation; then the need that the real
  // response showed, for another choice of breakpoint frequencies.
  Need need{miles_need(j, problem.q), miles_ceiling(j, problem.q)};
  for (size_t k = 0; k < j.r2.size(); ++k) {
    if (j.r2[k] > j.cap[k]) return ceiling_refusal(problem, j.fn[k]);
  }
  std::vector<Breakpoint> best;
  double best_area = INFINITY;
  std::vector<double> last_freq;
  constexpr int ROUNDS = 3;
  for (int round = 0; round < ROUNDS; ++round) {
    const Fit fit = select_breakpoints(problem.band_lo_hz, problem.band_hi_hz, candidates, j,
                                       need, problem.max_breakpoints);
    if (fit.u.empty()) break;
    if (fit.freq == last_freq) break;  // the same frequencies again: nothing new
    last_freq = fit.freq;
    const std::vector<double> u = refine_with_analysis(analyst, j, fit.freq, fit.u);
    const double area = profile_area(logs(fit.freq), u);
    const std::vector<Breakpoint> profile = breakpoints_of(fit.freq, u);
    // A level that hardly reaches a judged row (the band's last, beside a
    // steep peak) is bound by little and may run off to no level at all:
    // not a profile anyone can write down.
    const auto writable = [](const Breakpoint& b) { return b.level > 0.0 && std::isfinite(b.level); };
    if (!std::all_of(profile.begin(), profile.end(), writable)) continue;
    std::vector<double> r2 = analyst.response_squares(profile);
    if (worst_shortfall(j, r2) > 0.0) continue;
    const bool below_ceiling = !j.capped || worst_excess(j, r2) <= 0.0;
    if (below_ceiling && area < best_area) {
      best_area = area;
      best = profile;
    }
    need = corrected_need(j, profile, r2);
  }
  if (best.empty() && j.capped) return ceiling_refusal(problem, 0.0);
  if (best.empty())
    return refusal("no profile of " + std::to_string(problem.max_breakpoints) +
                   " breakpoints was found that meets the requirement");
  TestProfile written;
  written.met = write_down(analyst, j, problem, best, written);
  if (!written.met) written.reason = "the written breakpoints fall short of the requirement";
  written.analyses = analyst.count();
  return written;
}

double profile_level(const std::vector<Breakpoint>& profile, double f) {
  size_t s = 0;
  while (s + 2 < profile.size() && f > profile[s + 1].freq_hz) ++s;
  const Breakpoint& a = profile[s];
  const Breakpoint& b = profile[s + 1];
  const double t = std::log(f / a.freq_hz) / std::log(b.freq_hz / a.freq_hz);
  return a.level * std::pow(b.level / a.level, t);
}

TestProfile raised_profile(const TestProfile& written, double factor) {
  constexpr int DIGITS = 4;
  TestProfile raised = written;
  set_text(raised, written.breakpoints, DIGITS, true, factor);
  return raised;
}

}  // namespace kolmaren::tailor
