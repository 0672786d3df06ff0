#include "judge/shock.h"

#include <algorithm>
#include <cmath>

#include "cli/formatted.h"
#include "spectrum/decibels.h"

namespace kolmaren::judge {
namespace {

// The duration grid of the least-peak search: points per decade, and the
// golden-section steps that refine the best of them (0.618 each).
constexpr int GRID_PER_DECADE = 12;
constexpr int GOLDEN_STEPS = 30;
// The search's reach: a tenth of the shortest natural period judged (an
// impulse, whose SRS falls with its duration at every row) to twice the
// longest (beyond, every row sees a quasi-static response of the peak, and
// a longer pulse only costs the table more displacement).
constexpr double SHORTEST_PERIODS = 0.1;
constexpr double LONGEST_PERIODS = 2.0;
// The peak found is raised by this fraction so that the SRS as computed
// again (another rounding) still reaches the requirement.
constexpr double PEAK_ROUNDING = 1e-9;
// The significant digits a shock test's peak and duration are given to.
constexpr int PULSE_DIGITS = 4;

struct Judged {
  std::vector<double> fn_hz;
  std::vector<double> required_g;  // the field's SRS raised by the margin
};

Judged judged_rows(const std::vector<double>& fn_hz, const std::vector<double>& field_g, const Requirement& r) {
  Judged out;
  for (std::size_t i = 0; i < fn_hz.size(); ++i) {
    if (!r.in_band(fn_hz[i])) continue;
    out.fn_hz.push_back(fn_hz[i]);
    out.required_g.push_back(r.required_amplitude(field_g[i]));
  }
  return out;
}

spectrum::Pulse pulse_of(spectrum::PulseShape shape, double peak_g, double duration_s) {
  spectrum::Pulse pulse{shape, peak_g, duration_s, 0.0};
  if (shape == spectrum::PulseShape::trapezoid) pulse.rise_s = TRAPEZOID_RISE_FRACTION * duration_s;
  return pulse;
}

// The least peak of the pulse of this duration that covers every row.
double covering_peak(spectrum::PulseShape shape, double duration_s, const Judged& rows, double q) {
  const std::vector<double> unit = pulse_srs(pulse_of(shape, 1.0, duration_s), q, rows.fn_hz);
  double peak = 0.0;
  for (std::size_t i = 0; i < unit.size(); ++i) peak = std::max(peak, rows.required_g[i] / unit[i]);
  return peak;
}

// To PULSE_DIGITS significant digits, to the nearest or upwards.
double rounded(double value, bool up) {
  const double unit = std::pow(10.0, std::floor(std::log10(value)) - (PULSE_DIGITS - 1));
  const double units = value / unit;
  return (up ? std::ceil(units) : std::round(units)) * unit;
}

}  // namespace

Expected<ShockVerdict> judge_shocks(const std::vector<double>& fn_hz, const std::vector<double>& field_maximax_g,
                                    const std::vector<double>& test_g, const Requirement& requirement,
                                    std::string test) {
  ShockVerdict verdict;
  verdict.test = std::move(test);
  verdict.required_db = requirement.margin_db;
  bool open = false;
  for (std::size_t i = 0; i < fn_hz.size(); ++i) {
    ShockMargin row{fn_hz[i], field_maximax_g[i], test_g[i], 0.0, requirement.in_band(fn_hz[i]), false};
    row.db = spectrum::AMPLITUDE_DB * std::log10(row.test_g / row.field_g);
    row.meets = row.db >= verdict.required_db;
    if (row.judged && (!verdict.smallest_db || row.db < *verdict.smallest_db)) {
      verdict.smallest_db = row.db;
      verdict.smallest_fn_hz = row.fn_hz;
    }
    const bool short_here = row.judged && !row.meets;
    if (!short_here) {
      open = false;
    } else if (open) {
      verdict.short_of.back().high_hz = row.fn_hz;
    } else {
      verdict.short_of.push_back({row.fn_hz, row.fn_hz});
      open = true;
    }
    verdict.rows.push_back(row);
  }
  if (!verdict.smallest_db) return unexpected("no natural frequency of the shock spectrum lies in the band judged");
  return verdict;
}

std::string shock_verdict_text(const ShockVerdict& v) {
  std::string text = cli::formatted("Shocks (SRS, maximax, enveloped over the shock phases, margin %+.1f dB): ", v.required_db);
  if (v.covers()) {
    text += "COVERED";
  } else {
    text += "NOT COVERED at";
    for (std::size_t i = 0; i < v.short_of.size(); ++i) {
      text += cli::formatted("%s %.2f-%.2f Hz", i == 0 ? "" : ",", v.short_of[i].low_hz, v.short_of[i].high_hz);
    }
  }
  text += cli::formatted("; smallest margin %+.2f dB at %.2f Hz\n", *v.smallest_db, v.smallest_fn_hz);
  return text + "  judged by " + v.test + "\n";
}

std::vector<double> pulse_srs(const spectrum::Pulse& pulse, double q, const std::vector<double>& fn_hz) {
  const double zeta = 1.0 / (2.0 * q);
  std::vector<double> srs;
  srs.reserve(fn_hz.size());
  for (const double fn : fn_hz) srs.push_back(spectrum::shock_row(pulse, fn, zeta, {}).maximax_g());
  return srs;
}

Expected<spectrum::Pulse> least_peak_pulse(spectrum::PulseShape shape, const std::vector<double>& fn_hz,
                                           const std::vector<double>& field_maximax_g, double q,
                                           const Requirement& requirement) {
  const Judged rows = judged_rows(fn_hz, field_maximax_g, requirement);
  if (rows.fn_hz.empty()) return unexpected("no natural frequency of the shock spectrum lies in the band judged");
  const auto [low, high] = std::minmax_element(rows.fn_hz.begin(), rows.fn_hz.end());
  const double shortest = std::log10(SHORTEST_PERIODS / *high);
  const double longest = std::log10(LONGEST_PERIODS / *low);
  const auto peak_at = [&](double log_d) { return covering_peak(shape, std::pow(10.0, log_d), rows, q); };

  const int points = std::max(2, static_cast<int>(std::ceil((longest - shortest) * GRID_PER_DECADE)) + 1);
  const double step = (longest - shortest) / (points - 1);
  int best = 0;
  double best_peak = INFINITY;
  for (int k = 0; k < points; ++k) {
    const double peak = peak_at(shortest + k * step);
    if (peak < best_peak) {
      best_peak = peak;
      best = k;
    }
  }
  // Golden section within the grid points either side of the best.
  const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
  double a = shortest + std::max(0, best - 1) * step, b = shortest + std::min(points - 1, best + 1) * step;
  double best_log_d = shortest + best * step;
  double x1 = b - ratio * (b - a), x2 = a + ratio * (b - a);
  double y1 = peak_at(x1), y2 = peak_at(x2);
  for (int i = 0; i < GOLDEN_STEPS; ++i) {
    if (y1 < y2) {
      b = x2;
      x2 = x1;
      y2 = y1;
      x1 = b - ratio * (b - a);
      y1 = peak_at(x1);
    } else {
      a = x1;
      x1 = x2;
      y1 = y2;
      x2 = a + ratio * (b - a);
      y2 = peak_at(x2);
    }
  }
  for (const auto& [x, y] : {std::pair{x1, y1}, std::pair{x2, y2}}) {
    if (y < best_peak) {
      best_peak = y;
      best_log_d = x;
    }
  }
  // As a laboratory writes a shock test: the duration to its digits, and the
  // peak that covers at that duration rounded up to its digits.
  const double duration = rounded(std::pow(10.0, best_log_d), false);
  const double peak = covering_peak(shape, duration, rows, q) * (1.0 + PEAK_ROUNDING);
  return pulse_of(shape, rounded(peak, true), duration);
}

}  // namespace kolmaren::judge
