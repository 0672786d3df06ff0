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

Metric ers_margin(std::size_t i, const RunFiles& field, const RunFiles& test) {
  if (!field.duration || !test.duration) return {0.0, 0.0, std::nullopt, "duration unknown"};
  const std::optional<double> ers_field = field.spectra.extreme_response_grms[i];
  const std::optional<double> ers_test = test.spectra.extreme_response_grms[i];
  if (!ers_field || !ers_test) {
    return {ers_field.value_or(0.0), ers_test.value_or(0.0), std::nullopt, "fn T too small"};
  }
  return margin(*ers_field, *ers_test, AMPLITUDE_DB);
}

std::vector<FatigueColumn> common_exponents(const RunFiles& field, const RunFiles& test) {
  std::vector<FatigueColumn> columns;
  const auto& in_field = field.spectra.fatigue;
  const auto& in_test = test.spectra.fatigue;
  for (std::size_t f = 0; f < in_field.size(); ++f) {
    for (std::size_t t = 0; t < in_test.size(); ++t) {
      if (in_field[f].exponent == in_test[t].exponent) {
        columns.push_back({results::exponent_text(in_field[f].exponent), in_field[f].exponent, f, t});
      }
    }
  }
  return columns;
}

// Whether two runs list the same natural frequencies, as printed.
std::string frequency_difference(const RunFiles& field, const RunFiles& test) {
  const results::RunDirectory& a = field.files;
  const results::RunDirectory& b = test.files;
  for (std::size_t i = 0; i < std::min(a.fn_text.size(), b.fn_text.size()); ++i) {
    if (a.fn_text[i] != b.fn_text[i]) {
      return "the natural frequencies differ: " + results::at_line(a.label(results::VRS_TXT_FILE), a.fn_line[i]) +
             a.fn_text[i] + " Hz, " + results::at_line(b.label(results::VRS_TXT_FILE), b.fn_line[i]) + b.fn_text[i] +
             " Hz";
    }
  }
  if (a.fn_text.size() != b.fn_text.size()) {
    return "the natural frequencies differ: " + a.label(results::VRS_TXT_FILE) + " has " +
           std::to_string(a.fn_text.size()) + " rows, " + b.label(results::VRS_TXT_FILE) + " has " +
           std::to_string(b.fn_text.size());
  }
  return {};
}

// The grid's error bound in the run's response at fn, as a fraction of R, by
// the rule of thumb from its Q and its first and last breakpoints; 0 for
// spectra computed exactly.
double grid_error(const RunFiles& run, double fn_hz) {
  if (run.spectra.source != results::SpectraSource::printed) return 0.0;
  const std::optional<double> q = run.files.q_value;
  const std::vector<spectrum::PsdBreakpoint>& psd = run.files.psd;
  if (!q || psd.size() < 2) return INFINITY;
  return results::grid_error_estimate(fn_hz, *q, psd.front().freq_hz, psd.back().freq_hz);
}

// Whether the run's printed response at fn may be off by more than about 2 %.
bool grid_flag(const RunFiles& run, double fn_hz) {
  const std::optional<double> q = run.files.q_value;
  const std::vector<spectrum::PsdBreakpoint>& psd = run.files.psd;
  if (run.spectra.source != results::SpectraSource::printed || !q || psd.size() < 2) return false;
  return results::may_be_inaccurate(fn_hz, *q, psd.front().freq_hz, psd.back().freq_hz);
}

// How far the grid's errors could lower a margin of test over field, in dB:
// the test's response lower by its bound and the field's higher by its own.
// Every metric moves alike, since the fatigue margin is (20 / b) log10 of
// values that go as R^b.
double worst_shift_db(double field_error, double test_error) {
  if (!(test_error < 1.0)) return -INFINITY;
  return AMPLITUDE_DB * (std::log10(1.0 - test_error) - std::log10(1.0 + field_error));
}

Row compare_row(std::size_t i, const RunFiles& field, const RunFiles& test,
                const std::vector<FatigueColumn>& columns, const Requirement& requirement) {
  Row row;
  row.fn_hz = field.spectra.fn_hz[i];
  row.fn_text = field.files.fn_text[i];
  row.vrs = margin(field.spectra.response_grms[i], test.spectra.response_grms[i], AMPLITUDE_DB);
  row.ers = ers_margin(i, field, test);
  for (const FatigueColumn& column : columns) {
    row.fatigue.push_back(margin(field.spectra.fatigue[column.field_index].values[i],
                                 test.spectra.fatigue[column.test_index].values[i], AMPLITUDE_DB / column.exponent));
  }
  row.judged = requirement.in_band(row.fn_hz);
  const auto meets = [](const Metric& m, double required) { return !m.db || *m.db >= required; };
  row.meets = meets(row.vrs, requirement.margin_db) && meets(row.ers, requirement.margin_db);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    row.meets = row.meets && meets(row.fatigue[c], requirement.fatigue_db(columns[c].exponent));
  }
  row.overtest = row.judged && row.ers.db && *row.ers.db > requirement.overtest_db;
  const double field_error = grid_error(field, row.fn_hz);
  const double test_error = grid_error(test, row.fn_hz);
  row.grid_doubt = grid_flag(field, row.fn_hz) || grid_flag(test, row.fn_hz);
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
  bool doubtful_open = false;
  for (const Row& row : c.rows) {
    if (row.judged) {
      if (c.judged_rows++ == 0) c.judged.low_hz = row.fn_hz;
      c.judged.high_hz = row.fn_hz;
    }
    extend(c.short_of, short_open, row.fn_hz, row.judged && !row.meets);
    extend(c.overtest, over_open, row.fn_hz, row.overtest);
    extend(c.grid_doubt, doubt_open, row.fn_hz, row.grid_doubt);
    extend(c.doubtful, doubtful_open, row.fn_hz, row.doubtful);
  }
  c.covered = c.short_of.empty() && c.doubtful.empty();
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
  c.source = field.spectra.source;
  c.fatigue_columns = common_exponents(field, test);
  for (std::size_t i = 0; i < field.spectra.fn_hz.size(); ++i) {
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
