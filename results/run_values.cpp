/*
 * Infers two values that result files imply but never print: the duration behind a fatigue
 * spectrum file and the run's Q. read_lines keeps the rows that parsed, and frequency_mismatch
 * checks that the vrs.txt and fatigue rows pair up by printed frequency. row_duration turns each
 * pair into an interval of durations, widened by half a printed digit on every input.
 * infer_duration intersects those intervals and picks the shortest decimal inside them. derive_q
 * builds a RunQ once from the damping text and the name's whole part; single_q, same_q and
 * q_description only read that RunQ.
 */
#include "results/run_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "results/file_names.h"
#include "results/text.h"
#include "spectrum/analysis.h"
#include "spectrum/fatigue.h"
#include "results/row_formats.h"

namespace kolmaren::results {
namespace {

// Room for the rounding of the arithmetic below, far under the printing's.
constexpr double ARITHMETIC_SLACK = 1e-9;
// Q is shown as one number while its bounds are at most this far apart,
// as they are whenever the fatigue file name gives the whole part.
constexpr double Q_KNOWN_SPREAD = 1.0;

// Half a unit in the last printed digit of a value written with VALUE_DIGITS significant digits;
// with VALUE_DIGITS at 5, 123.45 has magnitude 2 and a half step of 0.5 * 10^(2-4) = 0.005. Zero
// returns 0 because log10(0) is not finite.
double half_step(double printed) {
  if (printed == 0.0) return 0.0;
  const double magnitude = std::floor(std::log10(std::fabs(printed)));
  return 0.5 * std::pow(10.0, magnitude - (VALUE_DIGITS - 1));
}

// The durations one row allows, or nullopt when the row tells nothing (R
// zero or not finite, a fatigue value that is not a finite number).
std::optional<RowDuration> row_duration(const ColumnLine& vrs, const ColumnLine& fatigue, double factor,
                                        double b) {
  const double fn = fatigue.x;
  const double r = vrs.y;
  const double x = fatigue.y;
  // NaN fails `r > 0.0` as well. fn must exceed half a frequency unit so that fn -
  // FREQUENCY_HALF_UNIT in the upper bound stays positive.
  if (!(r > 0.0) || !std::isfinite(r) || !std::isfinite(x) || x < 0.0 || !(fn > FREQUENCY_HALF_UNIT)) {
    return std::nullopt;
  }
  const double hr = half_step(r);
  const double hx = half_step(x);
  // For a positive b the smallest duration pairs the smallest x the print allows with the largest
  // fn and R. x - hx is held at 0 so that a tiny printed x gives no negative bound.
  const double low = std::max(0.0, x - hx) / (factor * (fn + FREQUENCY_HALF_UNIT) * std::pow(r + hr, b));
  // When R is no larger than its own half step, R - hr reaches zero or below, so the row sets no
  // upper bound.
  const double high = r > hr ? (x + hx) / (factor * (fn - FREQUENCY_HALF_UNIT) * std::pow(r - hr, b))
                             : std::numeric_limits<double>::infinity();
  // Both ends are widened by ARITHMETIC_SLACK so that rounding in pow and the divisions cannot
  // drop a duration that lies exactly on an edge.
  return RowDuration{fatigue.line, x / (factor * fn * std::pow(r, b)), low * (1.0 - ARITHMETIC_SLACK),
                     high * (1.0 + ARITHMETIC_SLACK)};
}

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g s", seconds);
  return text;
}

// Returns pointers into `columns`, valid only while it lives unchanged; unread lines are dropped
// so that entry i of both files pairs up.
std::vector<const ColumnLine*> read_lines(const TwoColumns& columns) {
  std::vector<const ColumnLine*> read;
  for (const ColumnLine& line : columns.lines) {
    if (line.read) read.push_back(&line);
  }
  return read;
}

// The rows of both files belong together when they list the same natural
// frequencies, as printed, in the same order.
std::string frequency_mismatch(const std::vector<const ColumnLine*>& vrs,
                               const std::vector<const ColumnLine*>& fatigue) {
  // Frequencies are compared as text, so a difference in the shared prefix is reported, naming the
  // first such line, before any difference in row count.
  for (std::size_t i = 0; i < std::min(vrs.size(), fatigue.size()); ++i) {
    if (vrs[i]->x_text != fatigue[i]->x_text) {
      return "line " + std::to_string(fatigue[i]->line) + " has the natural frequency " + fatigue[i]->x_text +
             " Hz where vrs.txt line " + std::to_string(vrs[i]->line) + " has " + vrs[i]->x_text + " Hz";
    }
  }
  if (vrs.size() != fatigue.size()) {
    return std::to_string(fatigue.size()) + " rows where vrs.txt has " + std::to_string(vrs.size());
  }
  return {};
}

}  // namespace

std::vector<RowDuration> row_durations(const TwoColumns& vrs_txt, const TwoColumns& fatigue, double exponent) {
  std::vector<RowDuration> usable;
  const std::optional<double> constant = fatigue_constant(exponent);
  const std::vector<const ColumnLine*> vrs = read_lines(vrs_txt);
  const std::vector<const ColumnLine*> rows = read_lines(fatigue);
  // The indexing of vrs[i] below relies on this check having shown that both lists have the same
  // length; an unknown exponent or a mismatch yields an empty list with no reason given.
  if (!constant || !frequency_mismatch(vrs, rows).empty()) return usable;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (const std::optional<RowDuration> row = row_duration(*vrs[i], *rows[i], *constant * spectrum::SQRT_HALF_PI, exponent)) {
      usable.push_back(*row);
    }
  }
  return usable;
}

DurationFit infer_duration(const TwoColumns& vrs_txt, const TwoColumns& fatigue, double exponent) {
  DurationFit fit;
  const std::optional<double> constant = fatigue_constant(exponent);
  if (!constant) {
    fit.outcome = DurationFit::Outcome::unknown_exponent;
    char text[64];
    std::snprintf(text, sizeof text, "kolmaren offers no fatigue exponent %g", exponent);
    fit.note = text;
    return fit;
  }
  const std::vector<const ColumnLine*> vrs = read_lines(vrs_txt);
  const std::vector<const ColumnLine*> rows = read_lines(fatigue);
  fit.note = frequency_mismatch(vrs, rows);
  if (!fit.note.empty()) {
    fit.outcome = DurationFit::Outcome::mismatch;
    return fit;
  }
  // C * sqrt(pi/2), the part of the fatigue formula that does not change from row to row.
  const double factor = *constant * spectrum::SQRT_HALF_PI;
  std::vector<RowDuration> usable;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (const std::optional<RowDuration> row = row_duration(*vrs[i], *rows[i], factor, exponent)) {
      usable.push_back(*row);
    }
  }
  fit.rows_used = static_cast<int>(usable.size());
  if (usable.empty()) {
    fit.outcome = DurationFit::Outcome::no_usable_row;
    fit.note = "no row with a response above 0 and a finite fatigue value";
    return fit;
  }
  // The intersection of all rows takes the largest low and the smallest high; rows allowing [59.9,
  // 60.2] and [60.0, 60.4] leave [60.0, 60.2].
  fit.low = usable.front().low;
  fit.high = usable.front().high;
  for (const RowDuration& row : usable) {
    fit.low = std::max(fit.low, row.low);
    fit.high = std::min(fit.high, row.high);
  }
  if (fit.low > fit.high) {
    // The note names the rows with the smallest and the largest estimates, the pair furthest
    // apart.
    const auto [least, most] = std::minmax_element(
        usable.begin(), usable.end(), [](const RowDuration& a, const RowDuration& b) { return a.estimate < b.estimate; });
    fit.outcome = DurationFit::Outcome::inconsistent;
    fit.note = "the duration it implies is " + seconds_text(least->estimate) + " at line " +
               std::to_string(least->line) + " but " + seconds_text(most->estimate) + " at line " +
               std::to_string(most->line) + ", more apart than 5 printed digits explain";
    return fit;
  }
  fit.outcome = DurationFit::Outcome::consistent;
  fit.seconds = shortest_decimal_in(fit.low, fit.high);
  return fit;
}

// Prints the interval's middle with 1, 2, ... 17 significant digits and returns the first that
// parses back inside the interval. For [59.9996, 60.0012] the middle is 60.0004, and "%.1g"
// already gives 6e+01 = 60, which fits.
double shortest_decimal_in(double low, double high) {
  const double middle = low + (high - low) / 2.0;
  for (int digits = 1; digits <= 17; ++digits) {
    char text[40];
    std::snprintf(text, sizeof text, "%.*g", digits, middle);
    const std::optional<double> value = parse_number(text);
    if (value && *value >= low && *value <= high) return *value;
  }
  return low;
}

RunQ derive_q(const ReportField& damping, std::optional<long> whole_from_name) {
  RunQ q;
  q.whole = whole_from_name;
  q.damping_text = damping.text;
  if (damping.value && std::isfinite(*damping.value)) q.damping = damping.value;
  double low = 0.0;
  double high = std::numeric_limits<double>::infinity();
  bool bounded = false;
  // A damping printed as 0.000 still says Q is above 1 / (2 * 0.0005).
  if (q.damping && *q.damping >= 0.0) {
    // The number of decimals in the damping text sets the half step; "0.005" has 3 decimals, a
    // half of 0.0005, and so bounds Q from 1/(2*0.0055) = 90.9091 to 1/(2*0.0045) = 111.111.
    const std::size_t point = damping.text.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(damping.text.size() - point - 1);
    const double half = 0.5 * std::pow(10.0, -decimals);
    low = 1.0 / (2.0 * (*q.damping + half));
    // A damping at or below its half step, such as a printed 0.000, leaves the upper bound
    // infinite.
    if (*q.damping > half) high = 1.0 / (2.0 * (*q.damping - half));
    bounded = true;
  }
  if (q.whole && *q.whole >= 0) {
    // The name cuts Q toward zero: Q lies in [whole, whole + 1).
    low = std::max(low, static_cast<double>(*q.whole));
    high = std::min(high, static_cast<double>(*q.whole + 1));
    bounded = true;
  }
  // Bounds that cross, where the name and the damping disagree, or an infinite high leave
  // `bounded` false while low and high are still stored.
  q.bounded = bounded && low <= high && std::isfinite(high);
  q.low = low;
  q.high = high;
  return q;
}

std::optional<double> single_q(const RunQ& q) {
  if (!q.bounded) return std::nullopt;
  // 1/(2*damping) taken from the printed damping, or low when there is no damping; with "0.005"
  // alone this gives 100, which lies within [90.9091, 111.111] and stands.
  const double from_damping = q.damping ? 1.0 / (2.0 * *q.damping) : q.low;
  return std::clamp(from_damping, q.low, q.high);
}

bool same_q(const RunQ& a, const RunQ& b) {
  // Only certain evidence separates two runs; a value missing on either side counts as agreement.
  if (a.whole && b.whole && *a.whole != *b.whole) return false;
  if (a.damping && b.damping && *a.damping != *b.damping) return false;
  if (a.bounded && b.bounded && (a.high < b.low || b.high < a.low)) return false;
  return true;
}

std::string q_description(const RunQ& q) {
  char text[64];
  // A spread up to Q_KNOWN_SPREAD prints one value to 4 significant digits; a wider one prints
  // both bounds. An unbounded Q with a whole part prints only that part.
  if (q.bounded && q.high - q.low <= Q_KNOWN_SPREAD) {
    std::snprintf(text, sizeof text, "%.4g", *single_q(q));
  } else if (q.bounded) {
    std::snprintf(text, sizeof text, "%.6g to %.6g", q.low, q.high);
  } else if (q.whole) {
    std::snprintf(text, sizeof text, "%ld (whole part)", *q.whole);
  } else {
    return "unknown";
  }
  return text;
}

}  // namespace kolmaren::results
