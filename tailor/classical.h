// The classical equivalence: the field's own PSD scaled by one factor, so
// that the test does the field's fatigue damage in its shorter time,
// (L T_field / T_test)^(2 / b) 10^(M / 10) for the governing exponent b, and
// reaches the field's response and extreme response by the margin M. With as
// many breakpoints as the field has it is a test profile too: kolmaren-tailor
// keeps it where it has the lower GRMS, and names it in its summary either way.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "judge/requirement.h"
#include "spectrum/exact_response.h"
#include "tailor/test_profile.h"

namespace kolmaren::tailor {

struct ClassicalProfile {
  double factor = 1.0;  // on the PSD
  std::string governs;  // "fatigue b=4", "response", "extreme response"
  TestProfile profile;  // the field's breakpoints, each level times the factor, rounded up
};

struct ClassicalSettings {
  double field_duration_s = 0.0;
  double test_duration_s = 0.0;
  std::vector<double> exponents;
  judge::Requirement requirement;  // its margin and life factor
};

// `judged_fn`: the natural frequencies judged, for the extreme response's
// factor ln(fn T_field) / ln(fn T_test).
ClassicalProfile classical_profile(const std::vector<spectrum::PsdBreakpoint>& field, const ClassicalSettings& settings,
                                   const std::vector<double>& judged_fn);

// A level written to four significant digits, rounded up: never below it.
std::string level_rounded_up(double level);

}  // namespace kolmaren::tailor
