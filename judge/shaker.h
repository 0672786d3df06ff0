// A laboratory's shaker and what a test asks of it: the shaker file (TOML,
// its ratings), the test's RMS force, three-sigma velocity and
// acceleration and peak-to-peak displacement from its breakpoints, and each
// against its rating. kolmaren-compare and kolmaren-tailor both check a
// test by it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/expected.h"
#include "spectrum/exact_response.h"

namespace kolmaren::judge {

// A shaker's ratings, as its data sheet gives them.
struct Shaker {
  std::string name;             // the file's `name`, or its file name
  double force_n = 0.0;         // rated random force, RMS
  double stroke_mm = 0.0;       // displacement, peak to peak
  double velocity_m_s = 0.0;    // peak
  double acceleration_g = 0.0;  // peak
  double moving_mass_kg = 0.0;  // the armature's
};

// The shaker of a TOML file (force_n, stroke_mm, velocity_m_s,
// acceleration_g, moving_mass_kg, each above 0; name optional), or why not.
Expected<Shaker> read_shaker(const std::filesystem::path& file);
Expected<Shaker> parse_shaker(std::string_view text, const std::string& file_name);

// The overall values of a PSD of straight segments on log-log axes,
// integrated segment by segment in closed form: acceleration in G RMS,
// velocity in m/s RMS, displacement in mm RMS.
struct Motion {
  double grms = 0.0;
  double velocity_m_s = 0.0;
  double displacement_mm = 0.0;
};
Motion psd_motion(const std::vector<spectrum::PsdBreakpoint>& psd);

// One rating against what the test asks of it.
struct LimitCheck {
  std::string what;  // "force (RMS)", "stroke (peak to peak)", ...
  std::string unit;  // "N", "mm", "m/s", "G"
  double demand = 0.0;
  double rating = 0.0;
  bool within() const { return demand <= rating; }
  // How far beyond its rating, dB of amplitude (above 0: over).
  double over_db() const;
};

// The force (moving mass plus payload times the RMS acceleration), the
// six-sigma stroke, and the three-sigma velocity and acceleration against
// the shaker's ratings, in that order.
std::vector<LimitCheck> shaker_checks(const Shaker& shaker, double payload_kg, const Motion& motion);

// The table of checks for a summary, one line each, and the first limit
// exceeded ("stroke (peak to peak) 56.1 mm, 1.12 times the rated 50 mm");
// empty when every one is within.
std::string shaker_table(const Shaker& shaker, double payload_kg, const std::vector<LimitCheck>& checks);
std::string limits_exceeded(const std::vector<LimitCheck>& checks);

}  // namespace kolmaren::judge
