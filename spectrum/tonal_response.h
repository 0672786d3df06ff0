// The response of a single-degree-of-freedom system to tones: a sine dwell,
// a swept sine and sine-on-random, on the same convention as every fatigue
// value of the toolset, so that a tonal phase's values add to those of a
// random one.
//
// A response cycle of amplitude a counts a^b times the factor per cycle
//   K_b = sqrt(pi / 2) C_b / (2^(b/2) Gamma(1 + b/2))      (fatigue_per_cycle)
// which is what makes fn T Rayleigh cycles of a Gaussian response of RMS R
// add up to kolmaren's fn T C_b sqrt(pi / 2) R^b.
//
// - A dwell: each tone f_i of base amplitude A_i drives the steady response
//   a_i = |H(f_i / fn)| A_i for f_i T cycles; the tones' damages are added.
//   Exact for one tone; for several, the response is their sum, and adding
//   their damages holds where one tone dominates the response at fn (the
//   others' responses a tenth of its or less) or where the tones lie in
//   different rows' half-power bands.
// - A sweep: the quasi-stationary response |H(f / fn)| A(f) over the swept
//   frequencies, each frequency passing dN = (dN/df) df cycles, integrated
//   numerically (adaptive Gauss-Kronrod, relative 1e-9). It holds where the
//   sweep lingers long enough to build the steady response: at least Q
//   cycles in the half-power band (sweep_builds_response).
// - Sine-on-random: the narrow-band response of a tone of response a plus a
//   Gaussian response of RMS sigma has a Rice-distributed envelope, whose
//   moment E[A^b] = sigma^b 2^(b/2) Gamma(1 + b/2) 1F1(-b/2; 1; -a^2 / (2
//   sigma^2)) replaces the Rayleigh moment; the cycles pass at the sum's
//   mean zero-crossing rate. It holds where the tone lies within the row's
//   half-power band or either part dominates; with several tones, the one
//   with the largest response at fn is the tone and the others are counted
//   with the Gaussian part (their mean square added to sigma^2).
#pragma once

#include <optional>
#include <vector>

#include "spectrum/exact_response.h"  // fatigue_per_cycle, the one K_b

namespace kolmaren::spectrum {

struct Tone {
  double freq_hz;
  double amplitude_g;  // G peak
};

// Amplitude against frequency, breakpoints joined by straight lines on
// log-log axes (constant acceleration, constant displacement, ...).
class LogLogAmplitude {
 public:
  explicit LogLogAmplitude(std::vector<Tone> breakpoints);
  double at(double f_hz) const;  // within the first and last breakpoint
  const std::vector<Tone>& breakpoints() const { return breakpoints_; }

 private:
  std::vector<Tone> breakpoints_;
};

enum class SweepLaw { logarithmic, linear };

struct Sweep {
  double from_hz = 0.0;
  double to_hz = 0.0;
  SweepLaw law = SweepLaw::logarithmic;
  double rate = 0.0;  // octaves per minute (logarithmic) or Hz per second (linear)
  long passes = 1;    // one way through the band each: up-down sweeps count two

  double low_hz() const { return from_hz < to_hz ? from_hz : to_hz; }
  double high_hz() const { return from_hz < to_hz ? to_hz : from_hz; }
  // Seconds of one pass, and of them all.
  double pass_seconds() const;
  double seconds() const { return pass_seconds() * static_cast<double>(passes); }
  // Cycles per hertz of one pass at f: 60 / (rate ln 2) on a log sweep, f / rate on a linear one.
  double cycles_per_hz(double f_hz) const;
};

// Why the amplitude breakpoints cannot be used (fewer than two, frequencies
// that do not rise, an amplitude not above zero), or "" when they can.
const char* amplitude_problem(const std::vector<Tone>& breakpoints);

// |H|: the steady absolute-acceleration response per unit base amplitude.
double tone_gain(double f_hz, double fn_hz, double zeta);

// The steady relative displacement amplitude, inch, of a tone of amplitude
// A (G peak).
double tone_displacement_in(double f_hz, double amplitude_g, double fn_hz, double zeta);

// One row's values for a tonal phase, for the exposure asked for.
struct TonalRow {
  double response_grms = 0.0;     // RMS of the steady response (a sweep: the largest as it passes)
  double displacement_in = 0.0;   // inch RMS, likewise
  double peak_g = 0.0;            // the largest response amplitude
  std::vector<double> fatigue;    // per exponent, in the order given
};

TonalRow dwell_row(const std::vector<Tone>& tones, double seconds, double fn_hz, double zeta,
                   const std::vector<double>& exponents);

TonalRow sweep_row(const Sweep& sweep, const LogLogAmplitude& amplitude, double fn_hz, double zeta,
                   const std::vector<double>& exponents);

// The large-Q closed form of a sweep's fatigue value, for comparison only:
// the resonance taken as 1 / (4 ((rho - 1)^2 + zeta^2)) over the whole line,
//   K_b passes (dN/df)(fn) A(fn)^b fn 2^-b zeta^(1-b) sqrt(pi) Gamma((b-1)/2) / Gamma(b/2),
// for fn inside the swept band and b > 1.
double sweep_fatigue_large_q(const Sweep& sweep, const LogLogAmplitude& amplitude, double fn_hz, double zeta,
                             double exponent);

// Whether the sweep passes fn's half-power band (fn / Q wide) in at least
// Q cycles, enough to build 1 - e^-pi (96 %) of the steady response; true
// where fn lies outside the band.
bool sweep_builds_response(const Sweep& sweep, double fn_hz, double q);

// E[A^b] of a Rice-distributed amplitude: a tone of amplitude `tone` in a
// Gaussian response of RMS `sigma`.
double rice_moment(double tone, double sigma, double exponent);

// Tones over a random response of RMS random_grms (relative displacement
// random_in inch RMS) for `seconds`, its largest response the tones'
// responses added plus the random part's most probable largest peak over
// peak_seconds (extreme_response). Needs at least one tone.
TonalRow sine_on_random_row(const std::vector<Tone>& tones, double random_grms, double random_in, double seconds,
                            double peak_seconds, double fn_hz, double zeta, const std::vector<double>& exponents);

}  // namespace kolmaren::spectrum
