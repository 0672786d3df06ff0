#include "spectrum/analysis.h"
#include "spectrum/decibels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kolmaren {

void analyse_psd(const BreakpointTable& entered, const AnalysisParameters& params,
                 Analysis& out) {
  if (&entered != &out.breakpoints) out.breakpoints = entered;
  BreakpointTable& bp = out.breakpoints;
  // The acceleration slopes are taken on the breakpoints as entered, before
  // the floor raises them (a right end below the floor counts as entered).
  out.overall.acceleration = overall_rms(bp, bp.level, out.slopes);
  // Every later stage sees the frequencies raised.
  apply_frequency_floor(bp);
  resample_uniform(bp, out.slopes, out.grid);
  derive_velocity_displacement(bp, out.motion, out.overall);
  sweep_response(out.grid, params, out.sweep);
}

namespace {

// Frequency f as the floor reads it; a frequency that is not a number fails
// the test and is raised as well.
double floored(double f) { return f >= FREQ_FLOOR_HZ ? f : FREQ_FLOOR_HZ; }

// log10 as the shared C library answers a negative argument: not a number
// with the sign bit clear ("nan"). The static C library, which the program
// is linked with, gives the processor's default NaN there, sign bit set
// ("-nan"); the result files keep the shared library's text (the golden
// run keyboard_descending_negative shows it).
double log10_as_shared(double x) {
  return x < 0.0 ? std::numeric_limits<double>::quiet_NaN() : std::log10(x);
}

// Slope of the straight line from (f0, p0) to (f1, p1) on log-log axes:
// s = log10(p1 / p0) / log10(f1 / f0), each ratio formed first.
double loglog_slope(double f0, double f1, double p0, double p1) {
  return log10_as_shared(p1 / p0) / log10_as_shared(f1 / f0);
}

// Slopes within this band take the logarithmic area, whose general form
// would divide by (s + 1) = 0 at s = -1; both ends belong to the band.
constexpr double LOG_AREA_SLOPE_LOW = -1.0001;
constexpr double LOG_AREA_SLOPE_HIGH = -0.9999;

bool takes_log_area(double slope) {
  return slope >= LOG_AREA_SLOPE_LOW && slope <= LOG_AREA_SLOPE_HIGH;
}

// Area under p(f) = p0 (f / f0)^s between f0 and f1:
//   (p1 f1 - p0 f0) / (s + 1), and ln(f1 / f0) p0 f0 for s = -1.
double segment_area(double f0, double f1, double p0, double p1, double s) {
  if (takes_log_area(s)) return std::log(f1 / f0) * (p0 * f0);
  return (p1 * f1 - p0 * f0) / (s + 1.0);
}

// RMS = sqrt(sum of the segment areas), the areas added in segment order as
// area = term + area. `s` receives the slopes of the n - 1 segments.
//
// The frequencies are raised one breakpoint at a time, each just before the
// slope of the segment it starts: a slope sees its left end raised and its
// right end as given, while the areas, taken after all slopes, see both ends
// raised (the last breakpoint is never raised). The raising is done on a
// copy `f` (n entries), so the caller's table stays as it is.
//
// Where two NaNs of different sign meet (an entered "nan" and one the
// arithmetic makes), the sign passed on, and so the text "nan" or "-nan",
// is the operand order of the instruction: keep the two loops and their
// expressions as they are.
double rms_of_segments(const double* freq, const double* p, int n, double* s, double* f) {
  const int segments = n - 1;
  if (segments > 0) std::copy(freq, freq + n, f);
  for (int i = 0; i < segments; ++i) {
    f[i] = floored(f[i]);
    s[i] = loglog_slope(f[i], f[i + 1], p[i], p[i + 1]);
  }

  double area = 0.0;
  for (int i = 0; i < segments; ++i) {
    const double term = segment_area(f[i], f[i + 1], p[i], p[i + 1], s[i]);
    area = term + area;
  }
  return std::sqrt(area);
}

double rms_of_segments(const BreakpointTable& bp, const double* p, double* s) {
  double f[MAX_POINTS];
  return rms_of_segments(bp.freq, p, bp.n, s, f);
}

}  // namespace

double overall_rms(const BreakpointTable& bp, const double* level, SlopeTable& slopes) {
  for (double& s : slopes.s) s = 0.0;
  return rms_of_segments(bp, level, slopes.s);
}

double overall_rms(const BreakpointTable& bp, const double* level) {
  SlopeTable unused;
  return rms_of_segments(bp, level, unused.s);
}

double overall_rms(const std::vector<double>& freq, const std::vector<double>& level) {
  const std::size_t n = std::min(freq.size(), level.size());
  std::vector<double> raised(n), slopes(n);
  return rms_of_segments(freq.data(), level.data(), static_cast<int>(n), slopes.data(), raised.data());
}

void apply_frequency_floor(BreakpointTable& bp) {
  for (int i = 0; i < bp.n - 1; ++i) bp.freq[i] = floored(bp.freq[i]);
}

double slope_db_per_octave(double loglog_slope) {
  // One octave is a frequency ratio of 2: 10 log10(2) dB per unit of slope.
  return (std::log10(2.0) * spectrum::POWER_DB) * loglog_slope;
}

namespace {

// First segment j >= from whose closed interval [f[j], f[j+1]] holds f, or
// -1 when none does (a breakpoint frequency that is not a number).
int first_segment_holding(const BreakpointTable& bp, double f, int from) {
  for (int j = from; j < bp.n - 1; ++j) {
    if (f >= bp.freq[j] && f <= bp.freq[j + 1]) return j;
  }
  return -1;
}

bool any_frequency_nan(const BreakpointTable& bp) {
  for (int i = 0; i < bp.n; ++i) {
    if (std::isnan(bp.freq[i])) return true;
  }
  return false;
}

}  // namespace

void resample_uniform(const BreakpointTable& bp, const SlopeTable& slopes, UniformGrid& grid) {
  grid.df = GRID_STEP_HZ;
  grid.freq[0] = bp.freq[0];
  grid.level[0] = bp.level[0];
  if (bp.n < 1) {
    grid.count = 0;
    return;
  }
  // The first segment holding a grid frequency never lies before the one
  // that held the previous, lower grid frequency: the breakpoints start at
  // f[0], at or below every grid frequency, so a segment that starts above
  // the previous frequency comes after one that holds it. The search can
  // resume where it last matched, whatever the order of the breakpoints,
  // unless a frequency is not a number and the comparisons break down.
  const bool resume = !any_frequency_nan(bp);
  const double last = bp.freq[bp.n - 1];
  int from = 0;
  int k = 1;
  for (; k < MAX_POINTS; ++k) {
    // gf[k] = k df + f[0], from the index, so no rounding accumulates.
    grid.freq[k] = k * grid.df + bp.freq[0];
    if (grid.freq[k] > last) break;
    const int j = first_segment_holding(bp, grid.freq[k], from);
    if (j < 0) {
      grid.level[k] = 0.0;  // no segment holds it: no level
      continue;
    }
    // gl[k] = (gf[k] / f[j])^s[j] a[j]: the segment's power law.
    grid.level[k] = std::pow(grid.freq[k] / bp.freq[j], slopes.s[j]) * bp.level[j];
    if (resume) from = j;
  }
  // The last point in range is computed but left out of the grid in use.
  grid.count = k - 1;
}

namespace {

// First breakpoint frequency below which the motion tables are not derived:
// the test reads f[0] for every entry, so below it both tables stay zero.
constexpr double MOTION_MIN_FIRST_HZ = 1.0;

// Base PSD a in G^2/Hz as a PSD of velocity (power 2, (inch/sec)^2/Hz) or
// displacement (power 4, inch^2/Hz): out = (386^2 a) / (2 pi f)^power.
void convert_levels(const BreakpointTable& bp, double power, double* out) {
  const bool derived = bp.freq[0] >= MOTION_MIN_FIRST_HZ;
  for (int i = 0; i < bp.n; ++i) {
    out[i] = derived ? (std::pow(G_IN_PER_S2, 2.0) * bp.level[i]) /
                           std::pow(TWO_PI * bp.freq[i], power)
                     : 0.0;
  }
}

}  // namespace

void derive_velocity_displacement(const BreakpointTable& bp, MotionTables& motion,
                                  OverallValues& overall) {
  convert_levels(bp, 2.0, motion.velocity);
  overall.velocity = overall_rms(bp, motion.velocity);
  convert_levels(bp, 4.0, motion.displacement);
  overall.displacement = overall_rms(bp, motion.displacement);
}

void set_damping(AnalysisParameters& params, long damping_format, double answer) {
  if (damping_format == DAMPING_RATIO_FORMAT) {
    params.damping_ratio = answer;
  } else {
    params.damping_ratio = 1.0 / (2.0 * answer);  // the answer is Q = 1 / (2 zeta)
  }
  // Q always comes back from the ratio, so a typed Q may return a hair off.
  params.q = 1.0 / (2.0 * params.damping_ratio);
}

void set_fatigue_choice(AnalysisParameters& params, int choice) {
  params.fatigue_choice = choice;
  if (choice == FATIGUE_CHOICE_EXPONENT_4) {
    params.fatigue_constant = FATIGUE_CONSTANT_LOW;
    params.fatigue_exponent = FATIGUE_EXPONENT_LOW;
  } else {
    params.fatigue_constant = FATIGUE_CONSTANT_HIGH;
    params.fatigue_exponent = FATIGUE_EXPONENT_HIGH;
  }
}

}  // namespace kolmaren
