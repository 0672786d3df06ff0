// The units values are shown in: G and inch, as kolmaren's files hold them,
// or SI (m/s², m/s, mm). Every printer asks here for a value's factor, its
// unit and its CSV column name, so that one system runs through a summary,
// a table and a picture alike. Result files stay in G and inch.
//
// Accelerations go to m/s² by the standard gravity. kolmaren's velocities
// and displacements are computed with its own G of 386 in/s²
// (spectrum/analysis.h), so their SI values are its inch values times
// 25.4 mm: the numbers then agree with the files to their digits, where
// 9.80665 m/s² per G would move them by 0.06 %.
#pragma once

#include <cmath>
#include <string>

namespace kolmaren::spectrum {

// One G in m/s²: the standard acceleration of gravity, exact by definition.
inline constexpr double STANDARD_GRAVITY_M_PER_S2 = 9.80665;
// One inch in mm, exact by definition.
inline constexpr double MM_PER_INCH = 25.4;
inline constexpr double MM_PER_M = 1000.0;

enum class UnitSystem { g_inch, si };

// "g" or "si", as --units takes it.
inline const char* unit_system_name(UnitSystem units) { return units == UnitSystem::si ? "si" : "g"; }

// The factor from kolmaren's unit of each quantity to the system's.
inline double acceleration_factor(UnitSystem units) {  // from G
  return units == UnitSystem::si ? STANDARD_GRAVITY_M_PER_S2 : 1.0;
}
inline double velocity_factor(UnitSystem units) {  // from inch/s
  return units == UnitSystem::si ? MM_PER_INCH / MM_PER_M : 1.0;
}
inline double displacement_factor(UnitSystem units) {  // from inch
  return units == UnitSystem::si ? MM_PER_INCH : 1.0;
}
inline double psd_factor(UnitSystem units) {  // from G²/Hz
  return acceleration_factor(units) * acceleration_factor(units);
}
// A fatigue value goes as the response to the power b.
inline double fatigue_factor(UnitSystem units, double exponent) {
  return std::pow(acceleration_factor(units), exponent);
}

// The units as people read them.
inline const char* acceleration_unit(UnitSystem units) { return units == UnitSystem::si ? "m/s²" : "G"; }
inline const char* rms_acceleration_unit(UnitSystem units) { return units == UnitSystem::si ? "m/s² RMS" : "GRMS"; }
inline const char* velocity_unit(UnitSystem units) { return units == UnitSystem::si ? "m/s" : "in/s"; }
inline const char* displacement_unit(UnitSystem units) { return units == UnitSystem::si ? "mm" : "in"; }
inline const char* psd_unit(UnitSystem units) { return units == UnitSystem::si ? "(m/s²)²/Hz" : "G²/Hz"; }

// The same in CSV column names, ASCII: overall_grms, overall_m_per_s2_rms.
inline const char* rms_acceleration_column(UnitSystem units) { return units == UnitSystem::si ? "m_per_s2_rms" : "grms"; }
inline const char* velocity_column(UnitSystem units) { return units == UnitSystem::si ? "m_per_s" : "in_per_s"; }
inline const char* displacement_column(UnitSystem units) { return units == UnitSystem::si ? "mm" : "in"; }
inline const char* psd_column(UnitSystem units) { return units == UnitSystem::si ? "m2_per_s4_per_hz" : "g2_per_hz"; }

}  // namespace kolmaren::spectrum
