// The lowest profile through fixed breakpoint frequencies: minimises the area
// under a log-log PSD (its GRMS squared) over the breakpoint levels, subject
// to linear lower bounds on the logarithms of the levels.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace kolmaren::tailor {

// Bounds G u >= h on the natural logarithms u of the breakpoint levels, G
// kept by rows of its entries that are not zero.
struct LinearBounds {
  int vars = 0;
  int rows = 0;
  std::vector<size_t> row_start{0};  // entries of row k: row_start[k] .. row_start[k + 1]
  std::vector<size_t> column;
  std::vector<double> value;
  std::vector<double> h;

  // Appends the bound sum coefficient[i] u[i] >= bound over the entries given.
  void add_row(std::initializer_list<std::pair<size_t, double>> entries, double bound);
  void add_dense_row(const double* coefficients, double bound);
};

// Area in G^2 under the profile through the breakpoints (ln f_i, u_i), each
// segment a straight line on log-log axes: the GRMS squared.
double profile_area(const std::vector<double>& log_freq, const std::vector<double>& u);

// The log levels that minimise profile_area within the bounds, starting from
// `start`, which must satisfy every bound strictly, to within relative_gap
// of the least area. A start already near the least area may take a smaller
// initial_gap (relative to its area) and skip the early steps. nullopt when the search cannot make progress (a bound
// that no level can meet).
std::optional<std::vector<double>> fit_levels(const std::vector<double>& log_freq,
                                              const LinearBounds& bounds,
                                              std::vector<double> start, double relative_gap,
                                              double initial_gap = 1.0);

// Log levels near `guess` that satisfy every bound strictly, for a start of
// fit_levels where bounds from above and below leave no obvious one: the
// least common shortfall s with G u + s >= h, driven below 0. nullopt when
// no levels satisfy every bound with room.
std::optional<std::vector<double>> strictly_inside(const LinearBounds& bounds, std::vector<double> guess);

}  // namespace kolmaren::tailor
