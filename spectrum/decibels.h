// Levels in decibels, as every judge and combination of spectra reads them.
// An amplitude (an RMS response, a peak) goes as the square root of the PSD,
// so 20 log10 of an amplitude ratio is the ratio's PSD level in dB; a fatigue
// value of exponent b goes as the amplitude to the power b, so (20 / b)
// log10 of a fatigue ratio is the PSD level that gives the same damage. A
// power (a PSD level, a damage ratio read as one) goes 10 log10.
#pragma once

#include <cmath>

namespace kolmaren::spectrum {

inline constexpr double AMPLITUDE_DB = 20.0;  // dB per decade of an amplitude ratio

inline constexpr double POWER_DB = AMPLITUDE_DB / 2.0;  // dB per decade of a power ratio

// dB per decade of a fatigue value of exponent b: its equivalent PSD level.
inline double fatigue_db_scale(double exponent) { return AMPLITUDE_DB / exponent; }

// The factor on an amplitude that raises it by `db`.
inline double amplitude_factor(double db) { return std::pow(10.0, db / AMPLITUDE_DB); }

// The factor on a power (a PSD level) that raises it by `db`.
inline double power_factor(double db) { return std::pow(10.0, db / POWER_DB); }

}  // namespace kolmaren::spectrum
