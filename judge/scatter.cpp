/*
 * Sets the smallest margins of a comparison against the intervals of the records on either side.
 * peak_shift and fatigue_shift read one side's interval at a row as how far the margin may move
 * down and up. combined joins the field and test sides in quadrature through the shift function it
 * is given, and ers_scatter and fatigue_scatter bind that function for the extreme response and
 * for one fatigue exponent. scatter_text writes one line per smallest margin through scatter_line.
 */
#include "judge/scatter.h"

#include <cmath>

#include "cli/formatted.h"

namespace kolmaren::judge {

namespace {

using cli::formatted;

// One side's shift of the margin: a field value higher than measured
// lowers the margin, a test value higher raises it.
struct SideShift {
  // Distances in dB by which the margin may move down (lowers) or up (raises).
  double lowers = 0, raises = 0;
};

std::optional<SideShift> peak_shift(double fn_hz, const results::RecordConfidence& c, bool is_field) {
  const results::RecordConfidenceRow* row = c.row_at(fn_hz);
  // No row at fn, a lower bound not above 0 (NaN included) or an infinite upper bound gives this
  // side no interval.
  if (row == nullptr || !(row->peak_low_g > 0) || !std::isfinite(row->peak_high_g)) return std::nullopt;
  // A field whose true peak lies above its measured one lowers the margin, so for the field the
  // distance above becomes the downward shift; for the test the two swap.
  return is_field ? SideShift{row->peak_db_above(), row->peak_db_below()}
                  : SideShift{row->peak_db_below(), row->peak_db_above()};
}

std::optional<SideShift> fatigue_shift(double fn_hz, double b, const results::RecordConfidence& c) {
  const results::RecordConfidenceRow* row = c.row_at(fn_hz);
  const std::size_t k = c.exponent_index(b);
  if (row == nullptr || k >= row->fatigue.size() || !std::isfinite(row->fatigue[k].half_width_db)) return std::nullopt;
  const double h = row->fatigue[k].half_width_db;
  // A fatigue interval is symmetric in dB, so the same half width moves the margin either way,
  // whichever side it comes from.
  return SideShift{h, h};
}

template <class Shift>
std::optional<MarginScatter> combined(const results::RecordConfidence* field, const results::RecordConfidence* test,
                                      Shift shift) {
  // With both sides absent there is nothing to combine; with one absent, the other alone sets the
  // scatter.
  if (field == nullptr && test == nullptr) return std::nullopt;
  MarginScatter scatter;
  for (const auto* side : {field, test}) {
    if (side == nullptr) continue;
    const std::optional<SideShift> s = shift(*side, side == field);
    // A side that is a record but has no interval at fn leaves the whole margin without one,
    // rather than the other side being used alone.
    if (!s) return std::nullopt;
    // Starting from 0, hypot returns one side's shift unchanged and two sides' in quadrature: 1 dB
    // and 2 dB give about 2.24 dB.
    scatter.below_db = std::hypot(scatter.below_db, s->lowers);
    scatter.above_db = std::hypot(scatter.above_db, s->raises);
  }
  return scatter;
}

std::string scatter_line(const Smallest& s, const std::optional<MarginScatter>& scatter) {
  std::string line = formatted("  %-14s %+.2f dB at %.2f Hz: ", s.metric.c_str(), *s.db, s.fn_hz);
  if (!scatter) return line + "no interval there (a segment of the record holds too few cycles, or the row is from its PSD)\n";
  // The required margin inside [margin - below, margin + above] cannot be told from the margin.
  // Example: +1.0 dB with 0.8 below and 1.2 above spans +0.2 to +2.2 dB, so a required +0 dB lies
  // outside.
  const bool within = scatter->holds(*s.db, s.required_db);
  return line + formatted("%+.2f to %+.2f dB at 90 %%, ", *s.db - scatter->below_db, *s.db + scatter->above_db) +
         formatted("the required %+.2f dB lies ", s.required_db) +
         (within ? "within the record's own scatter: the record cannot tell the margin from it"
                 : "outside the record's own scatter") +
         "\n";
}

}  // namespace

std::optional<MarginScatter> ers_scatter(double fn_hz, const results::RecordConfidence* field,
                                         const results::RecordConfidence* test) {
  return combined(field, test, [&](const results::RecordConfidence& c, bool is_field) {
    return peak_shift(fn_hz, c, is_field);
  });
}

std::optional<MarginScatter> fatigue_scatter(double fn_hz, double b, const results::RecordConfidence* field,
                                             const results::RecordConfidence* test) {
  // The side flag is ignored because a fatigue shift is the same for field and test.
  return combined(field, test, [&](const results::RecordConfidence& c, bool) { return fatigue_shift(fn_hz, b, c); });
}

std::string scatter_text(const Comparison& c, const results::RecordConfidence* field,
                         const results::RecordConfidence* test) {
  if (field == nullptr && test == nullptr) return {};
  std::string text = "Smallest margins against the record's own scatter (90 % intervals from its segments, " +
                     std::string(results::RECORD_CONFIDENCE_FILE) + "):\n";
  // Only a smallest margin that has a value gets a line, since scatter_line dereferences db.
  if (const Smallest* ers = c.smallest_of("ERS"); ers != nullptr && ers->db) {
    text += scatter_line(*ers, ers_scatter(ers->fn_hz, field, test));
  }
  for (const FatigueColumn& column : c.fatigue_columns) {
    const Smallest* s = c.smallest_of("fatigue b=" + column.exponent_text);
    if (s != nullptr && s->db) text += scatter_line(*s, fatigue_scatter(s->fn_hz, column.exponent, field, test));
  }
  return text;
}

}  // namespace kolmaren::judge
