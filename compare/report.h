// What kolmaren-compare prints: the summary, the per-frequency table and
// the CSV file.
#pragma once

#include <string>

#include "compare/margins.h"
#include "compare/run.h"

namespace kolmaren::compare {

std::string summary_text(const RunFiles& field, const RunFiles& test, const Requirement& requirement,
                         const Comparison& comparison);

std::string table_text(const Comparison& comparison);

// The CSV columns, always the same whatever the runs hold (documented in
// the help text and the README):
inline constexpr const char* CSV_HEADER =
    "fn_hz,field_vrs_grms,test_vrs_grms,vrs_margin_db,field_ers_g,test_ers_g,ers_margin_db,"
    "damage_ratio_b4,fatigue_margin_b4_db,damage_ratio_b6p4,fatigue_margin_b6p4_db,judged,meets,overtest,"
    "grid_doubt";

std::string csv_text(const Comparison& comparison);

// "20.00-35.64 Hz, 400.00 Hz" or "none".
std::string ranges_text(const std::vector<FrequencyRange>& ranges);

}  // namespace kolmaren::compare
