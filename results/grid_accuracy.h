// Where the response spectrum's 1 Hz grid sum may be off by more than a few
// per cent, as a rule of thumb from Q and the PSD's band alone.
//
// The sweep stands every 1 Hz band for its lower grid point. Measured against
// the exact integral (kolmaren-accuracy), three things make that sum err:
// a resonance peak narrower than about a grid step falls between grid points;
// the band's first step is counted whole from its lower end, which over-counts
// the response of natural frequencies at and below the first breakpoint; and
// the peak's flank cut off at the last breakpoint is under-counted just above
// it. Each has a size that follows from the step and the half-power bandwidth
// fn / Q, and their sum is the estimate below.
#pragma once

namespace kolmaren::results {

// Estimated size of the grid sum's error in the response R at natural
// frequency fn, as a fraction (0.02 is 2 %); an upper figure, not a
// correction: the sign and the exact size depend on where the grid points
// fall. It assumes the PSD has no inner feature much narrower than an
// octave (slopes beyond about 12 dB/octave need the exact comparison).
double grid_error_estimate(double fn_hz, double q, double first_breakpoint_hz,
                           double last_breakpoint_hz);

// Whether the response (and the fatigue value that follows from it) at fn
// may be off by more than about 2 % for a PSD from the first to the last
// breakpoint and this Q.
bool may_be_inaccurate(double fn_hz, double q, double first_breakpoint_hz,
                       double last_breakpoint_hz);

// The size of the error that may_be_inaccurate warns about, for texts that
// name it ("2 %").
inline constexpr double FLAGGED_DEVIATION_PERCENT = 2.0;

}  // namespace kolmaren::results
