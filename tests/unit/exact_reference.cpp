#include "tests/unit/exact_reference.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <queue>
#include <vector>

namespace kolmaren::spectrum::testing {
namespace {

// 15-point Gauss-Kronrod rule on [-1, 1]: the Kronrod nodes, the 7-point
// Gauss rule embedded in every second of them, and its difference from the
// Kronrod sum as the error estimate of a piece.
constexpr std::array<double, 8> KRONROD_NODES = {
    0.991455371120812639206854697526329, 0.949107912342758524526189684047851,
    0.864864423359769072789712788640926, 0.741531185599394439863864773280788,
    0.586087235467691130294144845693013, 0.405845151377397166906606412076961,
    0.207784955007898467600689403773245, 0.0};
constexpr std::array<double, 8> KRONROD_WEIGHTS = {
    0.022935322010529224963732008058970, 0.063092092629978553290700663189204,
    0.104790010322250183839876322541518, 0.140653259715525918745189590510238,
    0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
    0.204432940075298892414161999234649, 0.209482141084727828012999174891714};
// Weights of the Gauss nodes KRONROD_NODES[1], [3], [5] and [7].
constexpr std::array<double, 4> GAUSS_WEIGHTS = {
    0.129484966168869693270611432679082, 0.279705391489276667901467771423780,
    0.381830050505118944950369775488975, 0.417959183673469387755102040816327};

// The pieces are refined until their error estimates add up to this
// fraction of the integral; the comparison that uses it looks at per cent.
constexpr double RELATIVE_TOLERANCE = 1e-11;
constexpr int MAX_PIECES = 20000;

// The resonance peak is about 2 zeta fn wide at half power. Cutting the band
// at these multiples of zeta fn either side of fn hands the adaptive rule
// pieces on which the integrand is smooth from the start.
constexpr std::array<double, 9> RESONANCE_CUTS_ZETA = {-16, -4, -2, -1, 0, 1, 2, 4, 16};

struct Piece {
  double from;
  double to;
  double integral;
  double error;
  bool operator<(const Piece& other) const { return error < other.error; }
};

template <class F>
Piece gauss_kronrod(const F& f, double from, double to) {
  const double centre = 0.5 * (from + to);
  const double half = 0.5 * (to - from);
  const double middle = f(centre);
  double kronrod = KRONROD_WEIGHTS[7] * middle;
  double gauss = GAUSS_WEIGHTS[3] * middle;
  for (std::size_t i = 0; i < 7; ++i) {
    const double pair = f(centre - half * KRONROD_NODES[i]) + f(centre + half * KRONROD_NODES[i]);
    kronrod += KRONROD_WEIGHTS[i] * pair;
    if (i % 2 == 1) gauss += GAUSS_WEIGHTS[i / 2] * pair;
  }
  return {from, to, kronrod * half, std::fabs((kronrod - gauss) * half)};
}

// Global adaptive integration: always halve the piece with the largest
// error estimate, so effort goes where the integrand bends.
template <class F>
double integrate(const F& f, const std::vector<double>& cuts) {
  std::priority_queue<Piece> pieces;
  double integral = 0.0;
  double error = 0.0;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    const Piece piece = gauss_kronrod(f, cuts[i], cuts[i + 1]);
    integral += piece.integral;
    error += piece.error;
    pieces.push(piece);
  }
  while (!pieces.empty() && error > RELATIVE_TOLERANCE * std::fabs(integral) &&
         static_cast<int>(pieces.size()) < MAX_PIECES) {
    const Piece worst = pieces.top();
    pieces.pop();
    const double middle = 0.5 * (worst.from + worst.to);
    const Piece left = gauss_kronrod(f, worst.from, middle);
    const Piece right = gauss_kronrod(f, middle, worst.to);
    integral += left.integral + right.integral - worst.integral;
    error += left.error + right.error - worst.error;
    pieces.push(left);
    pieces.push(right);
  }
  return integral;
}

// The breakpoints and the resonance cuts that fall inside the band, rising.
std::vector<double> band_cuts(const LogLogPsd& psd, double fn_hz, double zeta) {
  std::vector<double> cuts;
  for (const PsdBreakpoint& b : psd.breakpoints()) cuts.push_back(b.freq_hz);
  for (double k : RESONANCE_CUTS_ZETA) {
    const double f = fn_hz * (1.0 + k * zeta);
    if (f > psd.first_hz() && f < psd.last_hz()) cuts.push_back(f);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  return cuts;
}

}  // namespace

namespace {

double reference_transmissibility(double rho, double zeta) {
  const double damping_term = (2.0 * zeta * rho) * (2.0 * zeta * rho);
  const double stiffness_term = (1.0 - rho * rho) * (1.0 - rho * rho);
  return (1.0 + damping_term) / (stiffness_term + damping_term);
}

}  // namespace

double reference_response_squared(const LogLogPsd& psd, double fn_hz, double zeta) {
  const auto integrand = [&](double f) { return reference_transmissibility(f / fn_hz, zeta) * psd.level_at(f); };
  return integrate(integrand, band_cuts(psd, fn_hz, zeta));
}

double reference_displacement_squared(const LogLogPsd& psd, double fn_hz, double zeta) {
  const auto integrand = [&](double f) {
    const double stiffness = fn_hz * fn_hz - f * f;
    const double damping = 2.0 * zeta * fn_hz * f;
    return psd.level_at(f) / (stiffness * stiffness + damping * damping);
  };
  return integrate(integrand, band_cuts(psd, fn_hz, zeta));
}

}  // namespace kolmaren::spectrum::testing
