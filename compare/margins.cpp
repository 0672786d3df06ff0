#include "compare/margins.h"

#include <cmath>
#include <limits>

#include "results/grid_accuracy.h"
#include "results/text.h"

namespace kolmaren::compare {
namespace {

// 20 log10 of an amplitude ratio is its level in dB; a damage ratio D goes
// as the PSD level to the power b / 2, so (20 / b) log10 D is the PSD level
// in dB that gives the same damage.
constexpr double AMPLITUDE_DB = 20.0;

bool usable(double value) { return std::isfinite(value) && value >= 0.0; }

// The margin scale log10(test / field) of two values of one metric.
Metric margin(double field, double test, double scale) {
  Metric metric{field, test, std::nullopt, {}};
  if (!usable(field) || !usable(test)) {
    metric.why_not = "not a finite value";
  } else if (field == 0.0 && test == 0.0) {
    metric.why_not = "zero in both runs";
  } else {
    // A difference of logarithms, so that swapping the runs negates the
    // margin exactly; +-inf where one of them is 0.
    metric.db = scale * (std::log10(test) - std::log10(field));
  }
  return metric;
}

Metric ers_margin(double fn, double r_field, double r_test, const RunFiles& field, const RunFiles& test) {
  if (!field.duration || !test.duration) return {0.0, 0.0, std::nullopt, "duration unknown"};
  const std::optional<double> ers_field = extreme_response(r_field, fn, *field.duration);
  const std::optional<double> ers_test = extreme_response(r_test, fn, *test.duration);
  if (!ers_field || !ers_test) {
    return {ers_field.value_or(0.0), ers_test.value_or(0.0), std::nullopt, "fn T too small"};
  }
  return margin(*ers_field, *ers_test, AMPLITUDE_DB);
}

// The run's damage at one row, scaled from the duration the file was
// written with to the run's duration where the two differ.
double damage(const results::RunFatigueFile& spectrum, std::size_t row, const RunFiles& run) {
  const double value = spectrum.rows.lines[row].y;
  const results::DurationFit& fit = spectrum.fit;
  if (!run.duration || fit.outcome != results::DurationFit::Outcome::consistent || fit.seconds <= 0.0 ||
      *run.duration == fit.seconds) {
    return value;
  }
  return value * (*run.duration / fit.seconds);
}

std::vector<FatigueColumn> common_exponents(const RunFiles& field, const RunFiles& test) {
  std::vector<FatigueColumn> columns;
  for (std::size_t f = 0; f < field.fatigue.size(); ++f) {
    for (std::size_t t = 0; t < test.fatigue.size(); ++t) {
      if (field.fatigue[f].name.exponent_value == test.fatigue[t].name.exponent_value) {
        columns.push_back({field.fatigue[f].name.exponent, field.fatigue[f].name.exponent_value, f, t});
      }
    }
  }
  return columns;
}

// Whether two runs list the same natural frequencies, as printed.
std::string frequency_difference(const RunFiles& field, const RunFiles& test) {
  const auto& a = field.vrs.lines;
  const auto& b = test.vrs.lines;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i].x_text != b[i].x_text) {
      return "the natural frequencies differ: " +
             results::at_line(results::file_label(field.directory, "vrs.txt"), a[i].line) + a[i].x_text + " Hz, " +
             results::at_line(results::file_label(test.directory, "vrs.txt"), b[i].line) + b[i].x_text + " Hz";
    }
  }
  if (a.size() != b.size()) {
    return "the natural frequencies differ: " + results::file_label(field.directory, "vrs.txt") + " has " +
           std::to_string(a.size()) + " rows, " + results::file_label(test.directory, "vrs.txt") + " has " +
           std::to_string(b.size());
  }
  return {};
}

// Whether the run's response at fn may be off by more than about 2 %, by the
// rule of thumb from its Q and its first and last breakpoints.
bool grid_doubt(const RunFiles& run, double fn_hz) {
  const std::optional<double> q = results::single_q(run.q);
  const std::vector<results::InputRow>& breakpoints = run.report.input;
  if (!q || breakpoints.empty()) return false;
  return results::may_be_inaccurate(fn_hz, *q, breakpoints.front().freq_hz, breakpoints.back().freq_hz);
}

Row compare_row(std::size_t i, const RunFiles& field, const RunFiles& test,
                const std::vector<FatigueColumn>& columns, const Requirement& requirement) {
  Row row;
  const results::ColumnLine& f = field.vrs.lines[i];
  const results::ColumnLine& t = test.vrs.lines[i];
  row.fn_hz = f.x;
  row.fn_text = f.x_text;
  row.vrs = margin(f.y, t.y, AMPLITUDE_DB);
  row.ers = ers_margin(row.fn_hz, f.y, t.y, field, test);
  for (const FatigueColumn& column : columns) {
    row.fatigue.push_back(margin(damage(field.fatigue[column.field_index], i, field),
                                 damage(test.fatigue[column.test_index], i, test), AMPLITUDE_DB / column.exponent));
  }
  row.judged = requirement.in_band(row.fn_hz);
  const auto meets = [](const Metric& m, double required) { return !m.db || *m.db >= required; };
  row.meets = meets(row.vrs, requirement.margin_db) && meets(row.ers, requirement.margin_db);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    row.meets = row.meets && meets(row.fatigue[c], requirement.fatigue_db(columns[c].exponent));
  }
  row.overtest = row.judged && row.ers.db && *row.ers.db > requirement.overtest_db;
  row.grid_doubt = grid_doubt(field, row.fn_hz) || grid_doubt(test, row.fn_hz);
  return row;
}

// Adds the row to the ranges: a row next to the last one in the table
// extends the last range.
void extend(std::vector<FrequencyRange>& ranges, bool& open, double fn_hz, bool in_range) {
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
  for (const Row& row : c.rows) {
    if (row.judged) {
      if (c.judged_rows++ == 0) c.judged.low_hz = row.fn_hz;
      c.judged.high_hz = row.fn_hz;
    }
    extend(c.short_of, short_open, row.fn_hz, row.judged && !row.meets);
    extend(c.overtest, over_open, row.fn_hz, row.overtest);
    extend(c.grid_doubt, doubt_open, row.fn_hz, row.grid_doubt);
  }
  c.covered = c.short_of.empty();
}

}  // namespace

double Requirement::fatigue_db(double exponent) const {
  return margin_db + AMPLITUDE_DB / exponent * std::log10(life_factor);
}

bool Requirement::in_band(double fn_hz) const {
  return (!band_low_hz || fn_hz >= *band_low_hz) && (!band_high_hz || fn_hz <= *band_high_hz);
}

ComparisonOutcome compare_runs(const RunFiles& field, const RunFiles& test, const Requirement& requirement) {
  if (const std::string difference = frequency_difference(field, test); !difference.empty()) {
    return {std::nullopt, difference};
  }
  if (!results::same_q(field.q, test.q)) {
    return {std::nullopt, "Q differs: " + field.directory + " has Q " + results::q_description(field.q) +
                              " (damping " + field.report.damping.text + "), " + test.directory + " has Q " +
                              results::q_description(test.q) + " (damping " + test.report.damping.text + ")"};
  }
  Comparison c;
  c.fatigue_columns = common_exponents(field, test);
  for (std::size_t i = 0; i < field.vrs.lines.size(); ++i) {
    c.rows.push_back(compare_row(i, field, test, c.fatigue_columns, requirement));
  }
  summarise(c, requirement);
  if (c.judged_rows == 0) return {std::nullopt, "no natural frequency lies in the band"};
  if (!c.smallest.front().db) {
    return {std::nullopt, "no natural frequency judged has a response to compare in both runs"};
  }
  return {std::move(c), {}};
}

}  // namespace kolmaren::compare
