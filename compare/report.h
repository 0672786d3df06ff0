// What kolmaren-compare prints: the summary, the per-frequency table and
// the CSV file.
#pragma once

#include <string>

#include "compare/margins.h"
#include "compare/run.h"
#include "spectrum/units.h"

namespace kolmaren::compare {

// Overall values in `units` (margins are in dB in every system).
std::string summary_text(const RunFiles& field, const RunFiles& test, const Requirement& requirement,
                         const Comparison& comparison, spectrum::UnitSystem units = spectrum::UnitSystem::g_inch);

// The same with the field described by `field_lines` (a mission's phases)
// and the spectra judged by `spectra_line`.
std::string summary_text(const std::string& field_lines, const std::string& spectra_line, const RunFiles& test,
                         const Requirement& requirement, const Comparison& comparison,
                         spectrum::UnitSystem units = spectrum::UnitSystem::g_inch);

// The same with the test's lines given (a test file's phases).
std::string summary_text(const std::string& field_lines, const std::string& test_lines, const std::string& spectra_line,
                         const Requirement& requirement, const Comparison& comparison);

// The lines that name a field run in a summary.
std::string field_lines(const RunFiles& field, spectrum::UnitSystem units = spectrum::UnitSystem::g_inch);

// Responses and extreme responses in `units`; damage ratios and margins as they are.
std::string table_text(const Comparison& comparison, spectrum::UnitSystem units = spectrum::UnitSystem::g_inch);

// "Verdict: COVERED", "Verdict: NOT COVERED at ..." with the metrics short
// and the ranges, and what was asked for but not judged, one per line.
std::string verdict_text(const Comparison& comparison);

// "b4", "b6p4", "b8", "b3p5": an exponent as CSV column names carry it.
std::string exponent_token(double exponent);

// The CSV columns (documented in the help text and the README): fn_hz,
// field_vrs_grms, test_vrs_grms, vrs_margin_db, field_ers_g, test_ers_g,
// ers_margin_db, then damage_ratio_bX and fatigue_margin_bX_db for each
// exponent judged (b4, b6p4, b8, ...), then judged, meets, overtest,
// grid_doubt. In SI the responses' columns are field_vrs_m_per_s2_rms,
// ..., field_ers_m_per_s2, ..., their values in m/s².
std::string csv_header(const Comparison& comparison, spectrum::UnitSystem units = spectrum::UnitSystem::g_inch);

std::string csv_text(const Comparison& comparison, spectrum::UnitSystem units = spectrum::UnitSystem::g_inch);

// "20.00-35.64 Hz, 400.00 Hz" or "none".
std::string ranges_text(const std::vector<FrequencyRange>& ranges);

// The page's title: the verdict with the ranges short of the requirement
// (their count and span where the list would take more than two lines),
// then the smallest margins; no line longer than the page holds.
std::vector<std::string> page_title(const RunFiles& field, const RunFiles& test, const Comparison& c);

}  // namespace kolmaren::compare
