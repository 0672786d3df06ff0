#include "results/grid_accuracy.h"

#include <algorithm>
#include <cmath>

#include "spectrum/analysis.h"

namespace kolmaren::results {
namespace {

constexpr double STEP_HZ = GRID_STEP_HZ;

// An estimate above this flags the natural frequency. Measured over 40 runs
// (flat, NAVMAT P-9492, MIL-STD-810 minimum integrity, GEVS and band edges
// from 5 to 100 Hz and 200 to 2000 Hz, Q from 5 to 100), every row whose
// deviation from the exact integral passed 1.5 % had an estimate above 1.5 %.
constexpr double FLAG_ESTIMATE = 0.015;

// A peak sampled every step: the sum of a Lorentzian of half-power width
// bw at spacing df differs from its integral by about exp(-pi bw / df).
double peak_sampling(double bandwidth_hz) {
  return std::exp(-PI * bandwidth_hz / STEP_HZ);
}

// A band end that cuts the peak: the end's step counts half a step too much
// (first breakpoint) or too little (last) of an integrand that is about
// Q^2 times the PSD at resonance, against a response of about
// (pi / 2) fn Q times it, halved when fn sits on the end. The figure falls
// off as the end moves away from fn by bandwidths (the Lorentzian's flank).
double end_in_peak(double distance_hz, double bandwidth_hz) {
  const double at_end = STEP_HZ / (PI * bandwidth_hz);
  const double bandwidths = 2.0 * distance_hz / bandwidth_hz;
  return at_end / (1.0 + bandwidths * bandwidths);
}

// Below the band the response is the band's low end seen through the
// transmissibility's fall (fn / f)^4, whose first step is over-counted by
// about df f1 / (f1^2 - fn^2); never more than with the peak on the end.
double below_first(double fn_hz, double first_hz, double bandwidth_hz) {
  return std::min(end_in_peak(0.0, bandwidth_hz), STEP_HZ * first_hz / (first_hz * first_hz - fn_hz * fn_hz));
}

// Above the band the response is the peak's flank inside the band, whose
// last missing step is about df / (4 (fn - fN)) of it.
double above_last(double fn_hz, double last_hz, double bandwidth_hz) {
  return std::min(end_in_peak(0.0, bandwidth_hz), STEP_HZ / (4.0 * (fn_hz - last_hz)));
}

}  // namespace

double grid_error_estimate(double fn_hz, double q, double first_breakpoint_hz,
                           double last_breakpoint_hz) {
  // Without a finite positive Q or a band there is nothing to vouch for.
  if (!(q > 0.0) || !std::isfinite(q) || !(fn_hz > 0.0) || !(first_breakpoint_hz < last_breakpoint_hz)) {
    return INFINITY;
  }
  const double bandwidth_hz = fn_hz / q;  // half-power bandwidth
  const bool in_band = fn_hz >= first_breakpoint_hz && fn_hz <= last_breakpoint_hz;
  const double peak = in_band ? peak_sampling(bandwidth_hz) : 0.0;
  const double first = fn_hz < first_breakpoint_hz
                           ? below_first(fn_hz, first_breakpoint_hz, bandwidth_hz)
                           : end_in_peak(fn_hz - first_breakpoint_hz, bandwidth_hz);
  const double last = fn_hz > last_breakpoint_hz
                          ? above_last(fn_hz, last_breakpoint_hz, bandwidth_hz)
                          : end_in_peak(last_breakpoint_hz - fn_hz, bandwidth_hz);
  return peak + first + last;
}

bool may_be_inaccurate(double fn_hz, double q, double first_breakpoint_hz,
                       double last_breakpoint_hz) {
  return grid_error_estimate(fn_hz, q, first_breakpoint_hz, last_breakpoint_hz) > FLAG_ESTIMATE;
}

}  // namespace kolmaren::results
