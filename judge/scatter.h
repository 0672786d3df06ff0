// Whether a margin lies within a record's own scatter: where the field or
// the test is a kolmaren-record folder with intervals (confidence.txt), the
// smallest extreme-response and fatigue margins are set against the
// intervals of the record's values at their rows. The margin's own interval
// follows from the values': a record's true value anywhere in its interval
// moves the margin by as much in dB (20 log10 for the peak, (20 / b) log10
// for a fatigue value); with both sides records, their shifts add in
// quadrature (independent records). A margin whose interval holds the
// required margin is one the record cannot tell from it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "judge/verdict.h"
#include "results/record_confidence.h"

namespace kolmaren::judge {

// How far the margin may lie below and above its value, in dB.
struct MarginScatter {
  double below_db = 0, above_db = 0;
  bool holds(double margin_db, double required_db) const {
    return margin_db - below_db <= required_db && required_db <= margin_db + above_db;
  }
};

// The scatter of the extreme-response margin (test over field) at fn, from
// whichever side has intervals; none where a side that is a record has no
// interval at fn, or neither side has any.
std::optional<MarginScatter> ers_scatter(double fn_hz, const results::RecordConfidence* field,
                                         const results::RecordConfidence* test);
// The same of the fatigue margin of exponent b.
std::optional<MarginScatter> fatigue_scatter(double fn_hz, double b, const results::RecordConfidence* field,
                                             const results::RecordConfidence* test);

// The summary's lines: one per smallest ERS and fatigue margin; none when
// neither side has intervals.
std::string scatter_text(const Comparison& comparison, const results::RecordConfidence* field,
                         const results::RecordConfidence* test);

}  // namespace kolmaren::judge
