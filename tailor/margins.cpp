/*
 * Judges a tailored test against the fields row by row over the natural frequencies inside the
 * band, in three measures: fatigue damage per exponent, response, and extreme response. Each
 * measure is compared against the largest value any field has at that row. For each measure the
 * code keeps the smallest margin and the frequency where it occurs, and for extreme response also
 * the largest excess. The result counts as met only when at least one row is judged and every
 * comparison at every judged row reaches its required dB.
 */
#include "tailor/margins.h"

#include <cmath>

#include "tailor/requirement.h"
#include "spectrum/fatigue.h"
#include "spectrum/sweep.h"

namespace kolmaren::tailor {

namespace {

// Margins as differences of logarithms, as kolmaren-compare takes them.
double fatigue_margin_db(double test, double field, double exponent) {
  // Dividing by the exponent turns a damage ratio into an equivalent PSD-level margin: with b = 4,
  // a test doing ten times the field's damage gives 20 / 4 × 1 = 5 dB.
  return 20.0 / exponent * (std::log10(test) - std::log10(field));
}

double level_db(double test, double field) { return 20.0 * (std::log10(test) - std::log10(field)); }

}  // namespace

Margins judge_margins(const std::vector<FieldRun>& fields, const std::vector<double>& fns,
                      const std::vector<double>& test_response, const std::vector<AnalysisParameters>& runs,
                      const MarginSettings& settings) {
  Margins m;
  m.met = true;
  for (const AnalysisParameters& run : runs) {
    FatigueMargin f;
    f.exponent = run.fatigue_exponent;
    // The life factor raises the requirement in the same units: factor 10 with b = 4 adds 5 dB to
    // the margin.
    f.required_db = settings.margin_db + 20.0 / f.exponent * std::log10(settings.life_factor);
    m.fatigue.push_back(f);
  }
  for (size_t r = 0; r < fns.size(); ++r) {
    const double fn = fns[r];
    const double response = settings.printed ? as_printed(test_response[r]) : test_response[r];
    // Rows outside the band are skipped entirely and do not count toward rows_judged.
    if (fn < settings.band_lo_hz || fn > settings.band_hi_hz) continue;
    ++m.rows_judged;
    for (size_t e = 0; e < runs.size(); ++e) {
      FatigueMargin& f = m.fatigue[e];
      double field_damage = 0.0;
      for (const FieldRun& field : fields) field_damage = std::fmax(field_damage, field.fatigue[e].values[r]);
      // Damage is computed from the exact response and rounded only afterwards, so that printed
      // mode matches what the test's fatigue file would print.
      const double damage = spectrum::fatigue_value(fn, runs[e].duration, runs[e].fatigue_exponent, test_response[r]);
      const double test_damage = settings.printed ? as_printed(damage) : damage;
      const double margin = fatigue_margin_db(test_damage, field_damage, f.exponent);
      // Written as a negated comparison so that a NaN margin also fails the requirement.
      if (!(margin >= f.required_db)) m.met = false;
      if (margin < f.smallest_db || std::isnan(margin)) {
        f.smallest_db = margin;
        f.fn = fn;
      }
    }
    double field_response = 0.0;
    for (const FieldRun& field : fields) field_response = std::fmax(field_response, field.response[r]);
    const double vrs = level_db(response, field_response);
    if (!(vrs >= settings.margin_db)) m.met = false;
    if (vrs < m.smallest_vrs.db || std::isnan(vrs)) m.smallest_vrs = {vrs, fn};
    double field_ers = 0.0;
    bool known = true;
    for (const FieldRun& field : fields) {
      const auto ers =
          field.measured_peak.empty() ? extreme_response(field.response[r], fn, field.duration_s) : field.measured_peak[r];
      if (!ers) known = false;
      else field_ers = std::fmax(field_ers, *ers);
    }
    const auto test_ers =
        extreme_response(response, fn, settings.test_duration_s);
    // A row whose extreme response is unknown for any field or for the test, or whose field
    // maximum is not positive, is left out of the extreme-response checks only.
    if (!known || !test_ers || !(field_ers > 0.0)) continue;
    const double excess = level_db(*test_ers, field_ers);
    if (!(excess >= settings.margin_db)) m.met = false;
    if (excess < m.smallest_ers.db || std::isnan(excess)) m.smallest_ers = {excess, fn};
    if (!m.largest_ers_excess_db || excess > *m.largest_ers_excess_db) {
      m.largest_ers_excess_db = excess;
      m.ers_fn = fn;
    }
  }
  // With no row inside the band, nothing has been shown, so the test is not met.
  if (m.rows_judged == 0) m.met = false;
  return m;
}

}  // namespace kolmaren::tailor
