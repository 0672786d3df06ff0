// A test run judged against a field run by the one judge: the checks that
// the two runs can be compared at all (the same natural frequencies as
// printed, the same Q), and, judging printed values, the grid's error
// bounds of each run.
#pragma once

#include "common/expected.h"
#include "compare/run.h"
#include "judge/requirement.h"
#include "judge/verdict.h"

namespace kolmaren::compare {

using judge::Comparison;
using judge::FatigueColumn;
using judge::FrequencyRange;
using judge::Metric;
using judge::Requirement;
using judge::Row;
using judge::Smallest;

// The two runs side by side, or the reason they cannot be compared.
Expected<Comparison> compare_runs(const RunFiles& field, const RunFiles& test, const Requirement& requirement);

}  // namespace kolmaren::compare
