// The parts of the response spectrum sweep of a single-degree-of-freedom
// system over the uniform grid: natural frequencies 5 Hz * 2^(k/24), the two
// sums over the grid (each row's fatigue value is spectrum/fatigue.h's).
#pragma once

#include "spectrum/analysis.h"

namespace kolmaren {

// Relative displacement weight 1 / ((fn^2 - f^2)^2 + (2 zeta fn f)^2) of
// the sweep's displacement sum (a reader bounds rd_vrs.txt with it).
inline double displacement_weight(double fn, double f, double two_zeta) {
  const double d = fn * fn - f * f;
  const double c = two_zeta * fn * f;
  return 1.0 / (d * d + c * c);
}

// Natural frequencies by a running product from SWEEP_START_HZ while the
// next one stays at or below SWEEP_MAX_HZ; returns how many (264).
int natural_frequencies(double* fn);

// Both sums of the sweep for every natural frequency: acceleration
// transmissibility sum(H L df) and relative displacement sum(w L df) with
// the first grid term of the latter halved. Vectorised across the rows; grid
// points are taken in index order and every accumulator sees the same
// operations in the same order as in sweep_sums_reference, so the results
// agree bit for bit; only where two NaNs of different sign or payload meet
// may the one passed on differ, as the compiler orders the operands of + and
// *. fn, accel_sum and disp_sum must not overlap.
void sweep_sums(const UniformGrid& grid, double zeta, const double* fn, int rows,
                double* accel_sum, double* disp_sum);

// The same sums by the plain per-frequency loop; the kernel's yardstick.
void sweep_sums_reference(const UniformGrid& grid, double zeta, const double* fn,
                          int rows, double* accel_sum, double* disp_sum);

// sweep_response, declared in analysis.h, fills every row from these parts.

}  // namespace kolmaren
