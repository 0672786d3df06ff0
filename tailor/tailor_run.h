// One run of kolmaren-tailor: the fields read and checked, the requirement,
// the test profile, the test's run directory and the summary.
#pragma once

#include <string>
#include <vector>

#include "judge/verdict.h"
#include "spectrum/analysis.h"
#include "tailor/options.h"
#include "tailor/test_profile.h"

namespace kolmaren::tailor {

// The judge's statuses: the tailored test covers what it was tailored for;
// it does, but an exponent or part of the band asked for was not judged; no
// test profile (wrong
// input, or none can meet the requirement).
inline constexpr int EXIT_MET = judge::EXIT_COVERED;
inline constexpr int EXIT_PARTLY = judge::EXIT_NOT_COVERED;
inline constexpr int EXIT_CANNOT = judge::EXIT_CANNOT_JUDGE;

struct TailorOutcome {
  int status = EXIT_CANNOT;
  std::string summary;  // for standard output
  std::string error;    // the reason, when status is EXIT_CANNOT
  std::string partly;   // what was not judged, when status is EXIT_PARTLY

  std::string notes;    // remarks for standard error (files left out)
  bool no_test = false;  // nothing written: no report either
};

TailorOutcome run_tailor(const Options& options);

// The file in the test's run directory that names its level, when --level
// was given: the lines the summary gives.
inline constexpr const char* TEST_LEVEL_FILE = "test_level.txt";

// " Test level: qualification level (...)" and what took its values' place;
// empty without --level.
std::string level_lines(const Options& options);

// The breakpoints as written, with the slopes between them, for a summary.
std::string breakpoint_lines(const TestProfile& written, const Analysis& run,
                             spectrum::UnitSystem units = spectrum::UnitSystem::g_inch);

// The test's response computed exactly from its breakpoints as written.
std::vector<double> exact_response(const std::vector<Breakpoint>& breakpoints, const std::vector<double>& fn,
                                   const AnalysisParameters& run);

// The profile searched on the exact response (with `as_printed`, on
// kolmaren's grid sum), searched again should its exact response still fall
// short of the requirement.
TestProfile exact_or_printed_profile(TailorProblem problem, bool as_printed);

}  // namespace kolmaren::tailor
