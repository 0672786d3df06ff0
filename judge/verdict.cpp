/*
 * Compares a test's response spectra with a field's, row by row, and sums up the result. judge_row
 * works out each metric's margin in dB at one natural frequency: VRS, ERS, and each fatigue
 * exponent both runs hold. It then decides whether the row meets the requirement, over-tests, or
 * could drop below it within the grid's error bound. summarise folds the rows into each metric's
 * smallest margin and into runs of consecutive flagged rows, using extend and an open flag per
 * run. judge_band must come after summarise, because it reads the first and last judged rows that
 * summarise records.
 */
#include "judge/verdict.h"

#include <algorithm>
#include <cmath>

#include "cli/formatted.h"
#include "results/row_formats.h"
#include "results/run_directory.h"
#include "spectrum/analysis.h"
#include "spectrum/decibels.h"

namespace kolmaren::judge {
namespace {

using spectrum::AMPLITUDE_DB;

// Rejects NaN, infinities and negatives; zero passes, so margin gives +-inf when only one side is
// zero.
bool usable(double value) { return std::isfinite(value) && value >= 0.0; }

// The margin scale log10(test / field) of two values of one metric.
Metric margin(double field, double test, double scale) {
  // db stays empty and why_not is set only when there is no margin; with scale 20, field 2 and
  // test 4 give 20 * (0.602 - 0.301) = 6.02 dB.
  Metric metric{field, test, std::nullopt, {}};
  if (!usable(field) || !usable(test)) {
    metric.why_not = "not a finite value";
  } else if (field == 0.0 && test == 0.0) {
    metric.why_not = "zero in both runs";
  } else {
    // A difference of logarithms, so that swapping the sides negates the
    // margin exactly; +-inf where one of them is 0.
    metric.db = scale * (std::log10(test) - std::log10(field));
  }
  return metric;
}

// The `!(x > 0.0)` form also refuses a NaN duration. A row missing either extreme response gets no
// margin, and any missing side reads as 0.
Metric ers_margin(std::size_t i, const results::ResponseSpectra& field, const results::ResponseSpectra& test) {
  if (!(field.duration_s > 0.0) || !(test.duration_s > 0.0)) return {0.0, 0.0, std::nullopt, "duration unknown"};
  const std::optional<double> ers_field = field.extreme_response_grms[i];
  const std::optional<double> ers_test = test.extreme_response_grms[i];
  if (!ers_field || !ers_test) {
    return {ers_field.value_or(0.0), ers_test.value_or(0.0), std::nullopt, "fn T too small"};
  }
  return margin(*ers_field, *ers_test, AMPLITUDE_DB);
}

// Pairs every field fatigue entry with every test entry of exactly equal exponent. A repeated
// exponent on either side therefore gives more than one column, and exponents that differ in any
// digit never pair.
std::vector<FatigueColumn> common_exponents(const results::ResponseSpectra& field,
                                            const results::ResponseSpectra& test) {
  std::vector<FatigueColumn> columns;
  for (std::size_t f = 0; f < field.fatigue.size(); ++f) {
    for (std::size_t t = 0; t < test.fatigue.size(); ++t) {
      if (field.fatigue[f].exponent == test.fatigue[t].exponent) {
        columns.push_back({results::exponent_text(field.fatigue[f].exponent), field.fatigue[f].exponent, f, t});
      }
    }
  }
  return columns;
}

// How far the grid's errors could lower a margin of test over field, in dB:
// the test's response lower by its bound and the field's higher by its own.
// Every metric moves alike, since the fatigue margin is (20 / b) log10 of
// values that go as R^b.
double worst_shift_db(double field_error, double test_error) {
  // A test bound of 1 or more would put log10 of zero or a negative number here; -inf instead
  // makes every margin able to fall. With both bounds 0.02 the shift is AMPLITUDE_DB * (log10 0.98
  // - log10 1.02), about -0.0174 * AMPLITUDE_DB.
  if (!(test_error < 1.0)) return -INFINITY;
  return AMPLITUDE_DB * (std::log10(1.0 - test_error) - std::log10(1.0 + field_error));
}

// A missing entry reads as no error, so an empty GridBounds, as for exact spectra, never makes a
// row doubtful.
double at(const std::vector<double>& values, std::size_t i) { return i < values.size() ? values[i] : 0.0; }

Row judge_row(std::size_t i, const results::ResponseSpectra& field, const results::ResponseSpectra& test,
              const std::vector<FatigueColumn>& columns, const Requirement& requirement, const GridBounds& grid) {
  Row row;
  row.fn_hz = field.fn_hz[i];
  row.vrs = margin(field.response_grms[i], test.response_grms[i], AMPLITUDE_DB);
  row.ers = ers_margin(i, field, test);
  for (const FatigueColumn& column : columns) {
    row.fatigue.push_back(margin(field.fatigue[column.field_index].values[i],
                                 test.fatigue[column.test_index].values[i],
                                 spectrum::fatigue_db_scale(column.exponent)));
  }
  row.judged = requirement.in_band(row.fn_hz);
  // A metric without a margin counts as meeting, so a row is never short for lack of a value.
  const auto meets = [](const Metric& m, double required) { return !m.db || *m.db >= required; };
  // meets is worked out for rows outside the band as well; only summarise's check of judged
  // restricts it.
  row.meets = meets(row.vrs, requirement.margin_db) && meets(row.ers, requirement.margin_db);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    row.meets = row.meets && meets(row.fatigue[c], requirement.fatigue_db(columns[c].exponent));
  }
  // Over-test looks at the ERS margin alone, and only where it strictly exceeds overtest_db.
  row.overtest = row.judged && row.ers.db && *row.ers.db > requirement.overtest_db;
  const double field_error = at(grid.field_error, i);
  const double test_error = at(grid.test_error, i);
  row.grid_doubt = i < grid.flagged.size() && grid.flagged[i];
  // Doubt is only weighed for judged rows that meet as printed and carry some error bound; each
  // margin is lowered by the same worst shift.
  if (row.judged && row.meets && (field_error > 0.0 || test_error > 0.0)) {
    const double shift = worst_shift_db(field_error, test_error);
    const auto could_fall = [shift](const Metric& m, double required) { return m.db && *m.db + shift < required; };
    row.doubtful = could_fall(row.vrs, requirement.margin_db) || could_fall(row.ers, requirement.margin_db);
    for (std::size_t c = 0; c < columns.size(); ++c) {
      row.doubtful = row.doubtful || could_fall(row.fatigue[c], requirement.fatigue_db(columns[c].exponent));
    }
  }
  return row;
}

// Adds the row to the ranges: a row next to the last one in the table
// extends the last range.
void extend(std::vector<FrequencyRange>& ranges, bool& open, double fn_hz, bool in_range) {
  // A row outside the range closes the open run: rows at 10, 20 and 30 Hz in, 40 out and 50 in
  // give 10-30 and 50-50.
  if (!in_range) {
    open = false;
    return;
  }
  if (open) {
    ranges.back().high_hz = fn_hz;
  } else {
    ranges.push_back({fn_hz, fn_hz});
    open = true;
  }
}

// Rows without a margin close a short range and are not counted in rows_with_margin. With a strict
// less-than, a tie keeps the lowest row's frequency.
Smallest smallest_of(const std::vector<Row>& rows, std::string metric, double required,
                     const Metric& (*pick)(const Row&, std::size_t), std::size_t column) {
  Smallest s{std::move(metric), required, std::nullopt, 0.0, 0, {}};
  bool open = false;
  for (const Row& row : rows) {
    const Metric& m = pick(row, column);
    const bool short_here = row.judged && m.db && *m.db < required;
    extend(s.short_of, open, row.fn_hz, short_here);
    if (!row.judged || !m.db) continue;
    ++s.rows_with_margin;
    if (!s.db || *m.db < *s.db) {
      s.db = m.db;
      s.fn_hz = row.fn_hz;
    }
  }
  return s;
}

const Metric& vrs_of(const Row& row, std::size_t) { return row.vrs; }
const Metric& ers_of(const Row& row, std::size_t) { return row.ers; }
const Metric& fatigue_of(const Row& row, std::size_t column) { return row.fatigue[column]; }

void summarise(Comparison& c, const Requirement& requirement) {
  // Order matters: judge reads smallest.front() as VRS, and the fatigue entries follow
  // fatigue_columns' order.
  c.smallest.push_back(smallest_of(c.rows, "VRS", requirement.margin_db, vrs_of, 0));
  c.smallest.push_back(smallest_of(c.rows, "ERS", requirement.margin_db, ers_of, 0));
  for (std::size_t i = 0; i < c.fatigue_columns.size(); ++i) {
    const FatigueColumn& column = c.fatigue_columns[i];
    c.smallest.push_back(smallest_of(c.rows, "fatigue b=" + column.exponent_text,
                                     requirement.fatigue_db(column.exponent), fatigue_of, i));
  }
  bool short_open = false;
  bool over_open = false;
  bool doubt_open = false;
  bool doubtful_open = false;
  for (const Row& row : c.rows) {
    if (row.judged) {
      // The first judged row sets the low end; the last one seen sets the high end.
      if (c.judged_rows++ == 0) c.judged.low_hz = row.fn_hz;
      c.judged.high_hz = row.fn_hz;
      if (row.ers.db && (!c.largest_ers_excess || *row.ers.db > c.largest_ers_excess->db)) {
        c.largest_ers_excess = LargestExcess{*row.ers.db, row.fn_hz};
      }
    }
    // row.meets already covers every metric, so this one range set collects each row short of any
    // of them.
    extend(c.short_of, short_open, row.fn_hz, row.judged && !row.meets);
    extend(c.overtest, over_open, row.fn_hz, row.overtest);
    extend(c.grid_doubt, doubt_open, row.fn_hz, row.grid_doubt);
    extend(c.doubtful, doubtful_open, row.fn_hz, row.doubtful);
  }
  // Over-test and grid doubt leave covered unaffected; only short and doubtful rows remove it.
  c.covered = c.short_of.empty() && c.doubtful.empty();
}

// The ratio of one natural frequency of kolmaren's sweep to the one below,
// and the relative rounding of its running product, far below a step.
const double SWEEP_RATIO = std::pow(2.0, SWEEP_STEP_OCTAVES);
constexpr double SWEEP_ROUNDING = 1e-9;

// The band asked for and whether the rows judged reach its ends: an end is
// missed where a natural frequency of kolmaren's sweep, one step beyond the
// last row judged, still lies inside it. The sweep's own range bounds the
// band, since no run holds a row outside it.
void judge_band(Comparison& c, const std::vector<double>& fn_hz, const Requirement& requirement) {
  // Each end falls back from the asked value, to the requirement's band, to the spectra's first or
  // last row; both ends are then clamped to the sweep's range.
  const double low = requirement.asked_low_hz.value_or(requirement.band_low_hz.value_or(fn_hz.front()));
  const double high = requirement.asked_high_hz.value_or(requirement.band_high_hz.value_or(fn_hz.back()));
  c.asked = FrequencyRange{std::max(low, SWEEP_START_HZ), std::min(high, SWEEP_MAX_HZ)};
  // An end is reached when the sweep frequency one step beyond the judged row lies outside the
  // band. With a ratio of 1.06, a judged low of 25 Hz and an asked low of 20 Hz, 25 / 1.06 = 23.6
  // is not below 20, so the low end is missed.
  const bool low_reached = c.judged.low_hz / SWEEP_RATIO < c.asked.low_hz * (1.0 + SWEEP_ROUNDING);
  const bool high_reached = c.judged.high_hz * SWEEP_RATIO > c.asked.high_hz * (1.0 - SWEEP_ROUNDING);
  c.whole_band = low_reached && high_reached;
}

}  // namespace

// First match by exact name, or nullptr. The pointer points into smallest, so it lasts only while
// that vector is unchanged.
const Smallest* Comparison::smallest_of(const std::string& metric) const {
  for (const Smallest& s : smallest) {
    if (s.metric == metric) return &s;
  }
  return nullptr;
}

std::string band_judged_text(const Comparison& c) {
  if (c.whole_band) return {};
  return cli::formatted("judged over %.2f-%.2f Hz only, not the whole band asked, %.2f-%.2f Hz", c.judged.low_hz,
                        c.judged.high_hz, c.asked.low_hz, c.asked.high_hz);
}

// Only the row counts are compared, and rows take field's frequencies. summarise must run first,
// both to refuse a comparison with no judged row before judge_band reads c.judged and to fill
// smallest, whose first entry is always VRS.
Expected<Comparison> judge(const results::ResponseSpectra& field, const results::ResponseSpectra& test,
                           const Requirement& requirement, const GridBounds& grid,
                           const std::vector<std::string>& fn_text) {
  if (field.fn_hz.size() != test.fn_hz.size()) {
    return unexpected(cli::formatted("the natural frequencies differ: %zu rows in %s, %zu in %s", field.fn_hz.size(),
                                     field.origin.c_str(), test.fn_hz.size(), test.origin.c_str()));
  }
  Comparison c;
  c.source = field.source;
  c.fatigue_columns = common_exponents(field, test);
  for (std::size_t i = 0; i < field.fn_hz.size(); ++i) {
    c.rows.push_back(judge_row(i, field, test, c.fatigue_columns, requirement, grid));
    c.rows.back().fn_text = i < fn_text.size() ? fn_text[i] : cli::formatted(results::FREQUENCY_COLUMN, field.fn_hz[i]);
  }
  summarise(c, requirement);
  if (c.judged_rows == 0) return unexpected("no natural frequency lies in the band");
  judge_band(c, field.fn_hz, requirement);
  if (!c.smallest.front().db) {
    return unexpected("no natural frequency judged has a response to compare in both runs");
  }
  return c;
}

}  // namespace kolmaren::judge
