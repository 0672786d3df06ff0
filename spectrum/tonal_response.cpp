#include "spectrum/tonal_response.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "spectrum/analysis.h"
#include "spectrum/sweep.h"
#include "spectrum/exact_response.h"
#include "spectrum/golden_section.h"

namespace kolmaren::spectrum {
namespace {

using std::numbers::pi;  // the closed form's sqrt(pi)

constexpr double SECONDS_PER_MINUTE = 60.0;

// The sweep integral's pieces are accepted when the Kronrod and Gauss rules
// agree to this fraction of the piece, or of the whole integral's first
// estimate (pieces far from the resonance that add nothing visible). The
// difference overstates the error by orders of magnitude, so the integral
// is well within the 1e-6 it promises.
constexpr double PIECE_TOLERANCE = 1e-9;
constexpr double WHOLE_TOLERANCE = 1e-12;
// A piece is halved at most this many times.
constexpr int MAX_HALVINGS = 40;
// Cuts around the resonance at fn (1 +- k zeta): the integrand changes on
// the scale of zeta fn there.
constexpr double RESONANCE_CUTS[] = {0.0, 1.0, 3.0, 9.0, 27.0};
// The tone's share of the Rice moment above which its asymptotic series in
// sigma^2 / a^2 is used (the neglected term is e^-x, 1e-13 of the whole).
constexpr double RICE_ASYMPTOTIC_FROM = 30.0;
constexpr int RICE_MAX_TERMS = 1000;

// Gauss-Kronrod 7-15 on [-1, 1]: the Kronrod nodes from the outside in (the
// odd ones are the Gauss nodes), the centre last.
constexpr std::array<double, 8> KRONROD_NODES = {
    0.991455371120812639206854697526329, 0.949107912342758524526189684047851, 0.864864423359769072789712788640926,
    0.741531185599394439863864773280788, 0.586087235467691130294144845693013, 0.405845151377397166906606412076961,
    0.207784955007898467600689403773245, 0.0};
constexpr std::array<double, 8> KRONROD_WEIGHTS = {
    0.022935322010529224963732008058970, 0.063092092629978553290700663189204, 0.104790010322250183839876322541518,
    0.140653259715525918745189590510238, 0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
    0.204432940075298892414161999234649, 0.209482141084727828012999174891714};
constexpr std::array<double, 4> GAUSS_WEIGHTS = {0.129484966168869693270611432679082, 0.279705391489276667901467771423780,
                                                  0.381830050505118944950369775488975, 0.417959183673469387755102040816327};

// ln of the response amplitude |H(f / fn)| A(f) of a sweep at f.
struct SweepIntegrand {
  const Sweep& sweep;
  const LogLogAmplitude& amplitude;
  double fn_hz;
  double zeta;

  double log_response(double f) const { return std::log(tone_gain(f, fn_hz, zeta) * amplitude.at(f)); }
};

struct PieceSums {
  std::vector<double> kronrod;
  std::vector<double> gauss;
};

// Both rules on [a, b] for every exponent; `peak` keeps the largest
// log-response seen and where.
PieceSums piece_sums(const SweepIntegrand& g, double a, double b, const std::vector<double>& exponents,
                     double& peak_log, double& peak_hz) {
  const double centre = 0.5 * (a + b);
  const double half = 0.5 * (b - a);
  PieceSums sums{std::vector<double>(exponents.size(), 0.0), std::vector<double>(exponents.size(), 0.0)};
  const auto add = [&](double f, std::size_t node) {
    const double log_response = g.log_response(f);
    if (log_response > peak_log) {
      peak_log = log_response;
      peak_hz = f;
    }
    const double cycles = g.sweep.cycles_per_hz(f);
    for (std::size_t j = 0; j < exponents.size(); ++j) {
      const double value = cycles * std::exp(exponents[j] * log_response);
      sums.kronrod[j] += KRONROD_WEIGHTS[node] * value;
      if (node % 2 == 1) sums.gauss[j] += GAUSS_WEIGHTS[node / 2] * value;
    }
  };
  for (std::size_t node = 0; node < 7; ++node) {
    add(centre - half * KRONROD_NODES[node], node);
    add(centre + half * KRONROD_NODES[node], node);
  }
  add(centre, 7);
  for (std::size_t j = 0; j < exponents.size(); ++j) {
    sums.kronrod[j] *= half;
    sums.gauss[j] *= half;
  }
  return sums;
}

bool piece_done(const PieceSums& sums, const std::vector<double>& whole) {
  for (std::size_t j = 0; j < sums.kronrod.size(); ++j) {
    const double error = std::abs(sums.kronrod[j] - sums.gauss[j]);
    if (!(error <= PIECE_TOLERANCE * sums.kronrod[j] || error <= WHOLE_TOLERANCE * whole[j])) return false;
  }
  return true;
}

// The cuts of the swept band: its ends, the amplitude's breakpoints and the
// points around the resonance, ascending, each once.
std::vector<double> band_cuts(const Sweep& sweep, const LogLogAmplitude& amplitude, double fn_hz, double zeta) {
  const double lo = sweep.low_hz();
  const double hi = sweep.high_hz();
  std::vector<double> cuts = {lo, hi};
  for (const Tone& point : amplitude.breakpoints()) cuts.push_back(point.freq_hz);
  for (const double k : RESONANCE_CUTS) {
    cuts.push_back(fn_hz * (1.0 + k * zeta));
    cuts.push_back(fn_hz * (1.0 - k * zeta));
  }
  std::erase_if(cuts, [&](double f) { return !(f >= lo && f <= hi); });
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  return cuts;
}

// The largest log-response on [a, b] by golden section, for a bracket
// around the largest node seen.
double golden_peak(const SweepIntegrand& g, double a, double b) {
  return golden_maximum([&g](double x) { return g.log_response(x); }, a, b);
}

// The response's RMS and relative displacement of tones' steady responses.
void steady_values(const std::vector<Tone>& tones, double fn_hz, double zeta, double& mean_square_g2,
                   double& displacement_square_in2) {
  mean_square_g2 = 0.0;
  displacement_square_in2 = 0.0;
  for (const Tone& tone : tones) {
    const double a = tone_gain(tone.freq_hz, fn_hz, zeta) * tone.amplitude_g;
    const double d = tone_displacement_in(tone.freq_hz, tone.amplitude_g, fn_hz, zeta);
    mean_square_g2 += a * a / 2.0;
    displacement_square_in2 += d * d / 2.0;
  }
}

}  // namespace

LogLogAmplitude::LogLogAmplitude(std::vector<Tone> breakpoints) : breakpoints_(std::move(breakpoints)) {}

double LogLogAmplitude::at(double f_hz) const {
  std::size_t i = 1;
  while (i + 1 < breakpoints_.size() && breakpoints_[i].freq_hz < f_hz) ++i;
  const Tone& a = breakpoints_[i - 1];
  const Tone& b = breakpoints_[i];
  const double slope = std::log(b.amplitude_g / a.amplitude_g) / std::log(b.freq_hz / a.freq_hz);
  return a.amplitude_g * std::exp(slope * std::log(f_hz / a.freq_hz));
}

const char* amplitude_problem(const std::vector<Tone>& breakpoints) {
  if (breakpoints.size() < 2) return "needs two breakpoints or more";
  for (std::size_t i = 0; i < breakpoints.size(); ++i) {
    if (!(breakpoints[i].amplitude_g > 0.0) || !std::isfinite(breakpoints[i].amplitude_g)) {
      return "each amplitude must be a finite number above zero";
    }
    if (!(breakpoints[i].freq_hz > 0.0) || !std::isfinite(breakpoints[i].freq_hz)) {
      return "each frequency must be a finite number above zero";
    }
    if (i > 0 && !(breakpoints[i].freq_hz > breakpoints[i - 1].freq_hz)) return "the frequencies must rise";
  }
  return "";
}

double Sweep::pass_seconds() const {
  if (law == SweepLaw::logarithmic) return SECONDS_PER_MINUTE * std::log2(high_hz() / low_hz()) / rate;
  return (high_hz() - low_hz()) / rate;
}

double Sweep::cycles_per_hz(double f_hz) const {
  // A log sweep spends 60 / rate seconds per octave: df / dt = f ln 2 rate / 60.
  if (law == SweepLaw::logarithmic) return SECONDS_PER_MINUTE / (rate * std::numbers::ln2);
  return f_hz / rate;
}

double tone_gain(double f_hz, double fn_hz, double zeta) { return std::sqrt(transmissibility(f_hz / fn_hz, zeta)); }

double tone_displacement_in(double f_hz, double amplitude_g, double fn_hz, double zeta) {
  return amplitude_g * G_IN_PER_S2 / (TWO_PI * TWO_PI) * std::sqrt(displacement_weight(fn_hz, f_hz, 2.0 * zeta));
}

TonalRow dwell_row(const std::vector<Tone>& tones, double seconds, double fn_hz, double zeta,
                   const std::vector<double>& exponents) {
  TonalRow row;
  double mean_square = 0.0, displacement_square = 0.0;
  steady_values(tones, fn_hz, zeta, mean_square, displacement_square);
  row.response_grms = std::sqrt(mean_square);
  row.displacement_in = std::sqrt(displacement_square);
  row.fatigue.assign(exponents.size(), 0.0);
  for (const Tone& tone : tones) {
    const double a = tone_gain(tone.freq_hz, fn_hz, zeta) * tone.amplitude_g;
    // The tones' phases line up sooner or later over a dwell: their
    // amplitudes add in the largest response.
    row.peak_g += a;
    for (std::size_t j = 0; j < exponents.size(); ++j) {
      row.fatigue[j] += tone.freq_hz * seconds * fatigue_per_cycle(exponents[j]) * std::pow(a, exponents[j]);
    }
  }
  return row;
}

TonalRow sweep_row(const Sweep& sweep, const LogLogAmplitude& amplitude, double fn_hz, double zeta,
                   const std::vector<double>& exponents) {
  const SweepIntegrand g{sweep, amplitude, fn_hz, zeta};
  const std::vector<double> cuts = band_cuts(sweep, amplitude, fn_hz, zeta);
  double peak_log = -INFINITY, peak_hz = cuts.front();

  struct Piece {
    double a, b;
    int halvings;
    PieceSums sums;
  };
  std::vector<Piece> pending;
  std::vector<double> whole(exponents.size(), 0.0);
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    pending.push_back({cuts[i], cuts[i + 1], 0, piece_sums(g, cuts[i], cuts[i + 1], exponents, peak_log, peak_hz)});
    for (std::size_t j = 0; j < exponents.size(); ++j) whole[j] += pending.back().sums.kronrod[j];
  }
  std::vector<double> total(exponents.size(), 0.0);
  while (!pending.empty()) {
    Piece piece = std::move(pending.back());
    pending.pop_back();
    if (piece.halvings >= MAX_HALVINGS || piece_done(piece.sums, whole)) {
      for (std::size_t j = 0; j < exponents.size(); ++j) total[j] += piece.sums.kronrod[j];
      continue;
    }
    const double middle = 0.5 * (piece.a + piece.b);
    pending.push_back({piece.a, middle, piece.halvings + 1, piece_sums(g, piece.a, middle, exponents, peak_log, peak_hz)});
    pending.push_back({middle, piece.b, piece.halvings + 1, piece_sums(g, middle, piece.b, exponents, peak_log, peak_hz)});
  }

  // The largest response: the largest node refined within a zeta fn of it.
  const double reach = std::max(zeta, 1e-3) * fn_hz;
  peak_log = std::max({peak_log, g.log_response(sweep.low_hz()), g.log_response(sweep.high_hz()),
                       golden_peak(g, std::max(sweep.low_hz(), peak_hz - reach), std::min(sweep.high_hz(), peak_hz + reach))});

  TonalRow row;
  row.peak_g = std::exp(peak_log);
  row.response_grms = row.peak_g / std::sqrt(2.0);
  double largest_displacement = 0.0;
  for (const double f : {peak_hz, sweep.low_hz(), sweep.high_hz()}) {
    largest_displacement = std::max(largest_displacement, tone_displacement_in(f, amplitude.at(f), fn_hz, zeta));
  }
  // The displacement's largest lies at fn itself where the band holds it
  // (1 / |fn^2 - f^2 + 2 i zeta fn f| is largest near f = fn).
  if (fn_hz >= sweep.low_hz() && fn_hz <= sweep.high_hz()) {
    largest_displacement = std::max(largest_displacement, tone_displacement_in(fn_hz, amplitude.at(fn_hz), fn_hz, zeta));
  }
  row.displacement_in = largest_displacement / std::sqrt(2.0);
  row.fatigue.resize(exponents.size());
  const double passes = static_cast<double>(sweep.passes);
  for (std::size_t j = 0; j < exponents.size(); ++j) row.fatigue[j] = passes * fatigue_per_cycle(exponents[j]) * total[j];
  return row;
}

double sweep_fatigue_large_q(const Sweep& sweep, const LogLogAmplitude& amplitude, double fn_hz, double zeta,
                             double exponent) {
  const double b = exponent;
  const double line = std::pow(2.0, -b) * std::pow(zeta, 1.0 - b) * std::sqrt(pi) * std::tgamma((b - 1.0) / 2.0) /
                      std::tgamma(b / 2.0);
  return static_cast<double>(sweep.passes) * fatigue_per_cycle(b) * sweep.cycles_per_hz(fn_hz) *
         std::pow(amplitude.at(fn_hz), b) * fn_hz * line;
}

bool sweep_builds_response(const Sweep& sweep, double fn_hz, double q) {
  if (!(fn_hz >= sweep.low_hz() && fn_hz <= sweep.high_hz())) return true;
  return sweep.cycles_per_hz(fn_hz) * fn_hz / q >= q;
}

double rice_moment(double tone, double sigma, double exponent) {
  if (!(sigma > 0.0)) return std::pow(tone, exponent);
  const double s = exponent / 2.0;
  const double x = tone * tone / (2.0 * sigma * sigma);
  if (x > RICE_ASYMPTOTIC_FROM) {
    // 1F1(-s; 1; -x) ~ x^s / Gamma(1 + s) sum_k ((-s)_k)^2 / k! x^-k, so
    // the moment is a^b times the sum.
    double term = 1.0, sum = 1.0;
    for (int k = 0; k < RICE_MAX_TERMS; ++k) {
      const double next = term * (k - s) * (k - s) / ((k + 1) * x);
      if (std::abs(next) >= std::abs(term) || std::abs(next) < 1e-17 * std::abs(sum)) break;
      term = next;
      sum += term;
    }
    return std::pow(tone, exponent) * sum;
  }
  // Kummer: 1F1(-s; 1; -x) = e^-x 1F1(1 + s; 1; x), a sum of positive terms.
  double term = 1.0, sum = 1.0;
  for (int k = 0; k < RICE_MAX_TERMS; ++k) {
    term *= (1.0 + s + k) * x / ((k + 1.0) * (k + 1.0));
    sum += term;
    if (k > x && term < 1e-17 * sum) break;
  }
  return std::pow(sigma, exponent) * rayleigh_moment(exponent) * std::exp(-x) * sum;
}

TonalRow sine_on_random_row(const std::vector<Tone>& tones, double random_grms, double random_in, double seconds,
                            double peak_seconds, double fn_hz, double zeta, const std::vector<double>& exponents) {
  TonalRow row;
  double tones_square = 0.0, displacement_square = 0.0;
  steady_values(tones, fn_hz, zeta, tones_square, displacement_square);
  row.response_grms = std::sqrt(random_grms * random_grms + tones_square);
  row.displacement_in = std::sqrt(random_in * random_in + displacement_square);

  // The tone with the largest response at fn is the Rice tone; the others
  // join the Gaussian part. Cycles pass at the sum's mean zero-crossing rate.
  std::vector<double> responses;
  for (const Tone& tone : tones) responses.push_back(tone_gain(tone.freq_hz, fn_hz, zeta) * tone.amplitude_g);
  const std::size_t dominant =
      static_cast<std::size_t>(std::max_element(responses.begin(), responses.end()) - responses.begin());
  double others_square = random_grms * random_grms;
  double crossing_square = random_grms * random_grms * fn_hz * fn_hz;
  for (std::size_t i = 0; i < tones.size(); ++i) {
    const double half_square = responses[i] * responses[i] / 2.0;
    if (i != dominant) others_square += half_square;
    crossing_square += half_square * tones[i].freq_hz * tones[i].freq_hz;
    row.peak_g += responses[i];
  }
  row.peak_g += extreme_response(random_grms, fn_hz, peak_seconds).value_or(0.0);
  const double cycles = std::sqrt(crossing_square / (row.response_grms * row.response_grms)) * seconds;
  row.fatigue.resize(exponents.size());
  for (std::size_t j = 0; j < exponents.size(); ++j) {
    row.fatigue[j] =
        cycles * fatigue_per_cycle(exponents[j]) * rice_moment(responses[dominant], std::sqrt(others_square), exponents[j]);
  }
  return row;
}

}  // namespace kolmaren::spectrum
