#include "spectrum/exact_response.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

#include "spectrum/analysis.h"
#include "spectrum/sweep.h"

namespace kolmaren::spectrum {
namespace {

// The integrals are taken in u = ln f. On one PSD segment the level is a
// power law, so PSD(f) df = PSD(f) f du = exp(c + alpha (u - u0)) du, with
// alpha the segment's log-log slope plus one: an entire function of u. The
// transmissibility, written in x = u - ln fn = ln rho, is
//   |H|^2 = (1 + 4 zeta^2 e^{2x}) / ((1 - e^{2x})^2 + 4 zeta^2 e^{2x}),
// whose only singularities are poles at x = +-i asin(zeta) (and those
// shifted by multiples of i pi): the resonance is a bump of width about
// zeta in x, and the integrand is smooth on the scale of |x| away from it.
// So each segment is cut into pieces at the points 0, +-d, +-3d, +-9d, ...
// (d = asin zeta) and each piece gets a Gauss-Legendre rule with as few
// nodes as the distance to the pole and the steepness of the power law ask
// for. Every piece's integrand is positive, so a relative error bound per
// piece bounds the whole integral's relative error.

// Relative error each piece aims at: the engine promises 1e-6 and is
// measured well below it.
constexpr double PIECE_TOLERANCE = 1e-12;
// Rules from 2 to this many nodes; a piece that needs more is halved.
constexpr int MAX_NODES = 16;
// Ratio of neighbouring cut points around the resonance.
constexpr double GRADING_RATIO = 3.0;
// Cut points reach this far from the resonance in x (a factor e^40 in
// frequency: beyond any PSD band).
constexpr double GRADING_REACH = 40.0;

struct GaussRule {
  std::array<double, MAX_NODES> nodes{};    // on [-1, 1]
  std::array<double, MAX_NODES> weights{};
};

// Gauss-Legendre nodes and weights by Newton's method on the Legendre
// polynomial P_n, from the usual cosine estimates.
GaussRule gauss_legendre(int n) {
  GaussRule rule;
  for (int i = 0; i < n; ++i) {
    double x = std::cos(PI * (i + 0.75) / (n + 0.5));
    double derivative = 1.0;
    for (int iteration = 0; iteration < 100; ++iteration) {
      double p = 1.0;
      double previous = 0.0;
      for (int k = 1; k <= n; ++k) {
        const double older = previous;
        previous = p;
        p = ((2.0 * k - 1.0) * x * previous - (k - 1.0) * older) / k;
      }
      derivative = n * (x * p - previous) / (x * x - 1.0);
      const double step = p / derivative;
      x -= step;
      if (std::fabs(step) < 1e-16) break;
    }
    rule.nodes[static_cast<std::size_t>(i)] = x;
    rule.weights[static_cast<std::size_t>(i)] = 2.0 / ((1.0 - x * x) * derivative * derivative);
  }
  return rule;
}

// The rules for 0 .. MAX_NODES nodes and the constant of each one's error
// on an entire function: for e^{a t} on [-h, h] the n-point rule errs by
// about K_n (a h)^{2n} of the integral, K_n = (n!)^4 2^{2n} / ((2n + 1) ((2n)!)^3).
struct GaussRules {
  std::array<GaussRule, MAX_NODES + 1> rule;
  std::array<double, MAX_NODES + 1> entire_error;
  GaussRules() {
    for (int n = 1; n <= MAX_NODES; ++n) {
      rule[static_cast<std::size_t>(n)] = gauss_legendre(n);
      const double factorial_n = std::tgamma(n + 1.0);
      const double factorial_2n = std::tgamma(2.0 * n + 1.0);
      entire_error[static_cast<std::size_t>(n)] = std::pow(factorial_n, 4) * std::pow(2.0, 2 * n) /
                                                  ((2.0 * n + 1.0) * std::pow(factorial_2n, 3));
    }
  }
};

const GaussRules& gauss_rules() {
  static const GaussRules rules;
  return rules;
}

// One PSD segment in u = ln f: PSD(f) f = exp(log_start + alpha (u - u_start)).
struct Segment {
  double u_start;
  double u_end;
  double log_start;  // ln(PSD f) at the segment's start
  double alpha;      // log-log slope + 1
};

std::vector<Segment> segments_of(const LogLogPsd& psd) {
  const std::vector<PsdBreakpoint>& b = psd.breakpoints();
  std::vector<Segment> segments;
  segments.reserve(b.size() - 1);
  for (std::size_t i = 0; i + 1 < b.size(); ++i) {
    const double u0 = std::log(b[i].freq_hz);
    const double u1 = std::log(b[i + 1].freq_hz);
    const double slope = std::log(b[i + 1].level / b[i].level) / (u1 - u0);
    segments.push_back({u0, u1, std::log(b[i].level) + u0, slope + 1.0});
  }
  return segments;
}

// What one damping ratio fixes for every natural frequency: the pole's
// distance from the real axis and the cut points around the resonance.
struct Resonance {
  double zeta;
  double pole;                 // asin(zeta)
  std::vector<double> cuts;    // rising, 0 and +-pole * GRADING_RATIO^k
};

Resonance resonance_of(double zeta) {
  Resonance r{zeta, std::asin(std::min(zeta, 1.0)), {}};
  std::vector<double> positive;
  for (double x = r.pole; x < GRADING_REACH; x *= GRADING_RATIO) positive.push_back(x);
  for (auto it = positive.rbegin(); it != positive.rend(); ++it) r.cuts.push_back(-*it);
  r.cuts.push_back(0.0);
  for (double x : positive) r.cuts.push_back(x);
  return r;
}

// Both integrals of one row, in G^2 and G^2 / Hz^4 times fn^4.
struct Integrals {
  double response = 0.0;
  double displacement = 0.0;  // times fn^4
  // The current segment's share of the response, whole and weighted by the
  // position t in it (0 at its start, 1 at its end), for the derivatives.
  double segment_response = 0.0;
  double segment_toward_end = 0.0;
  long evaluations = 0;       // integrand evaluations, for the benchmark
};

// Bernstein-ellipse parameter of the pole at i * pole seen from the piece
// with centre `centre` and half-width `half`: the n-point rule's error on
// the piece falls as its power -2n.
double ellipse_ratio(double centre, double half, double pole) {
  const std::complex<double> z((0.0 - centre) / half, pole / half);
  const std::complex<double> root = std::sqrt(z * z - 1.0);
  return std::max(std::abs(z + root), std::abs(z - root));
}

// Fewest nodes whose error estimates on the piece stay below the tolerance,
// or 0 when even MAX_NODES do not.
int nodes_needed(double centre, double half, double pole, double steepness) {
  const GaussRules& rules = gauss_rules();
  // The pole's error bound ratio^(-2n) against the tolerance, in logarithms.
  const double pole_nodes = std::log(PIECE_TOLERANCE) / (-2.0 * std::log(ellipse_ratio(centre, half, pole)));
  const double ah2 = (steepness * half) * (steepness * half);
  double ah_power = ah2 * ah2;  // (a h)^(2n) from n = 2 on
  for (int n = 2; n <= MAX_NODES; ++n, ah_power *= ah2) {
    if (n >= pole_nodes && rules.entire_error[static_cast<std::size_t>(n)] * ah_power < PIECE_TOLERANCE) return n;
  }
  return 0;
}

// The piece [from, to] (in x) of one segment, added to `sum`.
void integrate_piece(const Segment& s, double ln_fn, const Resonance& r, double from, double to,
                     Integrals& sum) {
  const double centre = 0.5 * (from + to);
  const double half = 0.5 * (to - from);
  // Away from the resonance |H|^2 behaves as 1 below and e^{-2x} above.
  const double steepness = std::fabs(s.alpha) + 2.0;
  const int n = nodes_needed(centre, half, r.pole, steepness);
  if (n == 0) {
    integrate_piece(s, ln_fn, r, from, centre, sum);
    integrate_piece(s, ln_fn, r, centre, to, sum);
    return;
  }
  const GaussRule& rule = gauss_rules().rule[static_cast<std::size_t>(n)];
  const double four_zeta2 = 4.0 * r.zeta * r.zeta;
  const double level_offset = s.log_start + s.alpha * (ln_fn - s.u_start);
  // Position in the segment: t = (x - x_start) / (x_end - x_start).
  const double x_start = s.u_start - ln_fn;
  const double per_x = 1.0 / (s.u_end - s.u_start);
  double response = 0.0;
  double displacement = 0.0;
  double toward_end = 0.0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    const double x = centre + half * rule.nodes[i];
    const double level = std::exp(level_offset + s.alpha * x);  // PSD(f) f
    const double rho2_less_1 = std::expm1(2.0 * x);              // rho^2 - 1, exact near 1
    const double damping = four_zeta2 * (1.0 + rho2_less_1);
    const double denominator = rho2_less_1 * rho2_less_1 + damping;
    const double term = rule.weights[i] * level * (1.0 + damping) / denominator;
    response += term;
    toward_end += term * ((x - x_start) * per_x);
    displacement += rule.weights[i] * level / denominator;
  }
  sum.response += half * response;
  sum.displacement += half * displacement;
  sum.segment_response += half * response;
  sum.segment_toward_end += half * toward_end;
  sum.evaluations += n;
}

// Both integrals of one row; with `gradient` (one entry per breakpoint,
// zeroed), the response's derivatives by the log levels added to it.
Integrals row_integrals(const std::vector<Segment>& segments, const Resonance& r, double fn_hz,
                        double* gradient = nullptr) {
  const double ln_fn = std::log(fn_hz);
  Integrals sum;
  auto cut = r.cuts.begin();
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Segment& s = segments[i];
    sum.segment_response = 0.0;
    sum.segment_toward_end = 0.0;
    const double from = s.u_start - ln_fn;
    const double to = s.u_end - ln_fn;
    while (cut != r.cuts.end() && *cut <= from) ++cut;
    double piece_from = from;
    for (; cut != r.cuts.end() && *cut < to; ++cut) {
      integrate_piece(s, ln_fn, r, piece_from, *cut, sum);
      piece_from = *cut;
    }
    integrate_piece(s, ln_fn, r, piece_from, to, sum);
    if (gradient != nullptr) {
      gradient[i] += sum.segment_response - sum.segment_toward_end;
      gradient[i + 1] += sum.segment_toward_end;
    }
  }
  return sum;
}

}  // namespace

LogLogPsd::LogLogPsd(std::vector<PsdBreakpoint> breakpoints) : breakpoints_(std::move(breakpoints)) {}

double LogLogPsd::level_at(double f_hz) const {
  // The segment whose right end is the first breakpoint at or above f.
  const auto right = std::lower_bound(
      breakpoints_.begin() + 1, breakpoints_.end() - 1, f_hz,
      [](const PsdBreakpoint& b, double f) { return b.freq_hz < f; });
  const PsdBreakpoint& a = *(right - 1);
  const PsdBreakpoint& b = *right;
  const double slope = std::log(b.level / a.level) / std::log(b.freq_hz / a.freq_hz);
  return a.level * std::pow(f_hz / a.freq_hz, slope);
}

const char* psd_problem(const std::vector<PsdBreakpoint>& breakpoints) {
  if (breakpoints.size() < 2) return "fewer than two breakpoints";
  for (std::size_t i = 0; i < breakpoints.size(); ++i) {
    if (!(breakpoints[i].freq_hz > 0.0) || !std::isfinite(breakpoints[i].freq_hz)) {
      return "a breakpoint frequency that is not a positive number";
    }
    if (!(breakpoints[i].level > 0.0) || !std::isfinite(breakpoints[i].level)) {
      return "a breakpoint level that is not a positive number";
    }
    if (i > 0 && !(breakpoints[i].freq_hz > breakpoints[i - 1].freq_hz)) {
      return "breakpoint frequencies that do not rise";
    }
  }
  return "";
}

double transmissibility(double rho, double zeta) {
  const double damping_term = (2.0 * zeta * rho) * (2.0 * zeta * rho);
  const double stiffness_term = (1.0 - rho * rho) * (1.0 - rho * rho);
  return (1.0 + damping_term) / (stiffness_term + damping_term);
}

double exact_response_squared(const LogLogPsd& psd, double fn_hz, double zeta) {
  return row_integrals(segments_of(psd), resonance_of(zeta), fn_hz).response;
}

double exact_displacement_squared(const LogLogPsd& psd, double fn_hz, double zeta) {
  const double fn2 = fn_hz * fn_hz;
  return row_integrals(segments_of(psd), resonance_of(zeta), fn_hz).displacement / (fn2 * fn2);
}

long exact_evaluations(const LogLogPsd& psd, double fn_hz, double zeta) {
  return row_integrals(segments_of(psd), resonance_of(zeta), fn_hz).evaluations;
}

std::vector<ExactRow> exact_response_spectrum(const LogLogPsd& psd, const std::vector<double>& fn_hz,
                                              double zeta) {
  // Relative displacement = sqrt(integral) 386 / (2 pi)^2, inch RMS, as the
  // sweep turns its sum into a value.
  const double disp_scale = G_IN_PER_S2 / (TWO_PI * TWO_PI);
  const std::vector<Segment> segments = segments_of(psd);
  const Resonance resonance = resonance_of(zeta);
  std::vector<ExactRow> rows;
  rows.reserve(fn_hz.size());
  for (const double fn : fn_hz) {
    const Integrals sum = row_integrals(segments, resonance, fn);
    rows.push_back({std::sqrt(sum.response), std::sqrt(sum.displacement) / (fn * fn) * disp_scale});
  }
  return rows;
}

ResponseSquares exact_response_squares(const LogLogPsd& psd, const std::vector<double>& fn_hz, double zeta) {
  const std::vector<Segment> segments = segments_of(psd);
  const Resonance resonance = resonance_of(zeta);
  const std::size_t columns = psd.breakpoints().size();
  ResponseSquares squares;
  squares.value.reserve(fn_hz.size());
  squares.gradient.assign(fn_hz.size() * columns, 0.0);
  for (std::size_t row = 0; row < fn_hz.size(); ++row) {
    squares.value.push_back(
        row_integrals(segments, resonance, fn_hz[row], squares.gradient.data() + row * columns).response);
  }
  return squares;
}

// 2 ln(fn T) below 1 would put the largest peak under the RMS value.
constexpr double LEAST_TWO_LN_CYCLES = 1.0;

std::optional<double> extreme_response(double r, double fn_hz, double seconds) {
  const double two_ln_cycles = 2.0 * std::log(fn_hz * seconds);
  if (!(two_ln_cycles >= LEAST_TWO_LN_CYCLES)) return std::nullopt;
  return r * std::sqrt(two_ln_cycles);
}

std::vector<double> natural_frequencies() {
  std::vector<double> fn(SWEEP_MAX_ROWS);
  fn.resize(static_cast<std::size_t>(kolmaren::natural_frequencies(fn.data())));
  return fn;
}

}  // namespace kolmaren::spectrum
