// The tailored profile against cases whose answer is known by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "tailor/requirement.h"
#include "tailor/run_analysis.h"
#include "tailor/specification.h"

namespace kolmaren::tailor {
namespace {

// Converts a power ratio to decibels: for example, 30^(2/4) = 5.477 gives 7.39 dB, the b = 4
// expectation below.
double db(double ratio) { return 10.0 * std::log10(ratio); }

// A field run of kolmaren on `profile`, tailored into `test_s` seconds.
Specification tailored(const std::vector<Breakpoint>& profile, double field_s, double test_s,
                       int fatigue_choice, int max_breakpoints) {
  const double q = 10.0;
  // The field is analysed at its own duration. The fatigue it yields for the chosen exponent is
  // what the test must match.
  const RunAnalysis field = analyse(profile, run_parameters(fatigue_choice, q, field_s));
  ExponentFatigue fatigue{fatigue_choice, {field.fatigue}};
  RequirementSettings settings;
  settings.test_duration_s = test_s;
  // The band runs from the first breakpoint to the last, so `profile` must be non-empty and sorted
  // by frequency.
  settings.band_lo_hz = profile.front().freq_hz;
  settings.band_hi_hz = profile.back().freq_hz;
  const Requirement req = fatigue_requirement(field.fn, {fatigue}, q, settings);
  TailorProblem problem;
  problem.fn = field.fn;
  problem.required_r2 = req.required_r2;
  problem.judged = req.judged;
  problem.band_lo_hz = settings.band_lo_hz;
  problem.band_hi_hz = settings.band_hi_hz;
  // Only the damping ratio and Q are taken from these parameters; the test duration alone differs
  // from the field's.
  const AnalysisParameters params = run_parameters(fatigue_choice, q, test_s);
  problem.damping_ratio = params.damping_ratio;
  problem.q = params.q;
  problem.max_breakpoints = max_breakpoints;
  // The field's own frequencies are offered as preferred breakpoints. That is why an unchanged
  // field can come back with its own breakpoints.
  for (const Breakpoint& bp : profile) problem.preferred_hz.push_back(bp.freq_hz);
  // The time taken is only printed, never asserted.
  const auto start = std::chrono::steady_clock::now();
  Specification spec = tailor_specification(problem);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%zu breakpoints, %d analyses, %.3f s\n", spec.breakpoints.size(), spec.analyses,
              took.count());
  for (size_t i = 0; i < spec.breakpoints.size(); ++i)
    std::printf("  %s %s\n", spec.freq_text[i].c_str(), spec.level_text[i].c_str());
  return spec;
}

TEST(Tailor, FlatFieldCompressedInTime) {
  // 3600 s into 120 s raises the PSD by (3600 / 120)^(2 / b): 7.39 dB for
  // b = 4 and 4.61 dB for b = 6.4.
  const struct {
    int choice;
    double expected_db;
  } cases[] = {{1, 7.39}, {2, 4.61}};
  for (const auto& c : cases) {
    const Specification spec = tailored({{20.0, 0.04}, {2000.0, 0.04}}, 3600.0, 120.0, c.choice, 8);
    ASSERT_TRUE(spec.met) << spec.reason;
    // These frequencies lie away from the band edges at 20 and 2000 Hz.
    for (double f : {100.0, 300.0, 1000.0})
      EXPECT_NEAR(c.expected_db, db(profile_level(spec.breakpoints, f) / 0.04), 0.05)
          << "choice " << c.choice << " at " << f << " Hz";
  }
}

TEST(Tailor, StraightLineFieldGivesItselfBack) {
  const std::vector<Breakpoint> field = {{20, 0.01}, {80, 0.04}, {350, 0.04}, {2000, 0.007}};
  // With the same duration, 60 s into 60 s, the required fatigue equals the field's. Each field
  // breakpoint must then come back within 0.3 dB.
  const Specification spec = tailored(field, 60.0, 60.0, 1, 8);
  ASSERT_TRUE(spec.met) << spec.reason;
  for (const Breakpoint& bp : field)
    EXPECT_NEAR(0.0, db(profile_level(spec.breakpoints, bp.freq_hz) / bp.level), 0.3)
        << bp.freq_hz << " Hz";
}

}  // namespace
}  // namespace kolmaren::tailor
