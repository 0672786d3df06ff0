// The test profile: the breakpoint table of at most N points, straight
// lines on log-log axes across the band, whose response meets the required
// response at every judged natural frequency with the least overall GRMS.
#pragma once

#include <string>
#include <vector>

#include "tailor/run_analysis.h"

namespace kolmaren::tailor {

struct TailorProblem {
  std::vector<double> fn;           // the sweep's natural frequencies, Hz
  std::vector<double> required_r2;  // R^2 the test must reach, GRMS^2; judged rows only
  std::vector<bool> judged;         // rows whose requirement counts
  double band_lo_hz = 0.0;          // first and last breakpoint frequency
  double band_hi_hz = 0.0;
  double damping_ratio = 0.0;
  double q = 0.0;
  int max_breakpoints = 8;
  double max_slope_db_per_octave = 0.0;  // steepest segment allowed; 0: any
  std::vector<double> preferred_hz;  // breakpoint frequencies of the fields
  // The test's runs, one per fatigue exponent, and the fatigue value each
  // must reach per row (judged rows only): the written breakpoints are
  // accepted when every fatigue value and response, as the result files
  // print them, reach their requirements.
  std::vector<AnalysisParameters> runs;
  std::vector<std::vector<double>> required_fatigue;
  std::vector<double> required_response;  // R per row, as printed
  // The largest R^2 each row may reach, the over-test ceiling; empty or
  // +inf: none.
  std::vector<double> allowed_r2;
  // Judged exactly (as kolmaren-compare judges): the search measures every
  // candidate by the exact response and the written breakpoints are
  // accepted when their exact R^2 reaches the requirement. Otherwise by the
  // 1 Hz grid sum, as the result files print it.
  bool exact = false;
};

struct TestProfile {
  bool met = false;
  std::string reason;                   // why not, when not met
  bool over_ceiling = false;            // not met for the over-test ceiling
  std::vector<Breakpoint> breakpoints;  // as written in the breakpoint file
  std::vector<std::string> freq_text;   // each breakpoint as written
  std::vector<std::string> level_text;
  int analyses = 0;                     // response evaluations spent
};

// The search aims a hair (0.0003 dB) above the required response, above
// what the five printed digits of a fatigue value can take away.
inline constexpr double SAFETY_FACTOR = 1.0000691;
// The search keeps this far (0.1 dB of PSD) below an over-test ceiling, for
// the digits of the written levels and what the grid sum leaves out.
inline constexpr double CEILING_AIM = 0.977;

// The lowest profile found that meets the requirement; met is false, with
// the reason, where none can be made.
TestProfile tailor_test_profile(const TailorProblem& problem);

// The written profile with every level times `factor`, written again to
// four significant digits rounded up: its slopes kept, its response
// sqrt(factor) times as large or more.
TestProfile raised_profile(const TestProfile& written, double factor);

// Level of a log-log profile at f (f within the profile's span).
double profile_level(const std::vector<Breakpoint>& profile, double f);

}  // namespace kolmaren::tailor
