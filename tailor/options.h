// The command line of kolmaren-tailor.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "spectrum/shock_response.h"
#include "spectrum/units.h"
#include "judge/test_levels.h"

namespace kolmaren::tailor {

struct Options {
  std::vector<std::string> fields;       // field run directories
  std::string mission_file;              // --mission: a mission in the place of the fields
  std::optional<double> duration_s;      // --duration, the test's, or the level's per axis
  const judge::TestLevel* level = nullptr;  // --level: sets the margin and the duration
  bool margin_overridden = false;        // --margin given beside --level
  bool duration_overridden = false;      // --duration given beside --level
  double margin_db = 0.0;                // --margin
  double life_factor = 1.0;              // --life-factor
  int max_breakpoints = 8;               // --max-breakpoints
  // --max-slope: the steepest segment of the profile, dB/octave. A slope of
  // 24 dB/octave changes the level by 3 dB, a controller's usual tolerance,
  // within an eighth of an octave; steeper, the controller's analysis lines
  // cannot hold the profile to its tolerance across the slope.
  double max_slope_db_per_octave = 24.0;
  std::optional<double> band_lo_hz;      // --band LO:HI
  std::optional<double> band_hi_hz;
  std::optional<double> field_duration_s;  // --field-duration
  std::optional<double> q;               // --q
  std::optional<std::vector<double>> exponents;  // --exponents
  bool as_printed = false;               // --as-printed
  // --overtest: the limit the profile's extreme response keeps within, above
  // the fields', dB; where the test's time cannot hold it, the shortest that
  // can is named and no test written.
  double overtest_db = 6.0;
  std::string output = "tailored";       // --out-dir, the test's run directory
  std::string report_file;               // --report: a self-contained HTML report
  std::optional<spectrum::PulseShape> shock_test;  // --shock-test: a classical pulse for the mission's shocks
  bool keep_tones = false;               // --keep-tones: a sine-on-random test keeping the mission's tones
  // --units: the summary's levels in G or SI; the test's files stay in G.
  spectrum::UnitSystem units = spectrum::UnitSystem::g_inch;
  std::string shaker_file;               // --shaker: the laboratory's shaker, checked against the test
  double payload_kg = 0.0;               // --payload: item and fixture on its armature
  bool help = false;
  bool version = false;
};

// The options, or the reason the command line is wrong.
struct ParsedOptions {
  std::optional<Options> options;
  std::string error;
  std::vector<std::string> notes;  // for standard error: old spellings used
};

ParsedOptions parse_options(const std::vector<std::string>& args);

}  // namespace kolmaren::tailor
