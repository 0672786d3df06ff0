// kolmaren-compare's values as --units shows them. The runs' files, the
// judge and every margin work in G and inch; only what is printed, written
// to CSV and drawn is scaled, by the factors of spectrum/units.h. Margins
// and damage ratios are ratios of two values in one unit and stay as they
// are.
#pragma once

#include <string>

#include "compare/run.h"
#include "spectrum/units.h"

namespace kolmaren::compare {

using spectrum::UnitSystem;

// A run's overall acceleration: as vrs.out prints it in G ("6.058 GRMS"),
// or its value in m/s² to four digits ("59.41 m/s² RMS"); "not known"
// where the run has none.
std::string overall_text(const RunFiles& run, UnitSystem units);

// A peak acceleration (an extreme response) in CSV column names: "g",
// "m_per_s2".
const char* peak_column(UnitSystem units);

}  // namespace kolmaren::compare
