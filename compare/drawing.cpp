#include "compare/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "compare/report.h"
#include "page/gnuplot_process.h"
#include "page/gnuplot_script.h"
#include "page/page.h"

namespace kolmaren::compare {
namespace {

using page::Curve;
using page::DecadeRange;
using page::Panel;
using page::Point;

constexpr const char* FIELD_COLOUR = page::PALETTE[0];
constexpr const char* TEST_COLOUR = page::PALETTE[1];
constexpr const char* REQUIRED_COLOUR = "#000000";
constexpr int DASH_SOLID = 1;
constexpr int DASH_DASHED = 2;
constexpr int DASH_DOTTED = 3;
// Fatigue exponents told apart by dashes, runs by colour.
constexpr int FATIGUE_DASHES[] = {1, 4};
// About this many tic steps on the margin axis.
constexpr int MARGIN_TICS = 8;

std::string format_db(double db) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.2f dB", db);
  return text;
}

// The points a log axis can show.
template <typename Value>
std::vector<Point> positive_points(const Comparison& c, Value value) {
  std::vector<Point> points;
  for (const Row& row : c.rows) {
    const std::optional<double> v = value(row);
    if (v && std::isfinite(*v) && *v > 0.0) points.push_back({row.fn_hz, *v});
  }
  return points;
}

Panel empty_panel(const char* title, const char* y_title, const char* sources) {
  Panel panel;
  panel.title = title;
  panel.x_title = "Natural frequency (Hz)";
  panel.y_title = y_title;
  panel.sources = sources;
  return panel;
}

void add(Panel& panel, std::string title, const char* colour, int dash, std::vector<Point> points) {
  if (points.empty()) return;
  panel.curves.push_back({std::move(title), colour, dash, false, std::move(points)});
}

std::string run_title(const char* role, const RunFiles& run) {
  std::string title = std::string(role) + " " + run.directory;
  if (run.duration) {
    char text[32];
    std::snprintf(text, sizeof text, ", %g s", *run.duration);
    title += text;
  }
  return title;
}

Panel response_panel(const Comparison& c, const RunFiles& field, const RunFiles& test) {
  Panel panel = empty_panel("Acceleration response spectrum (VRS)", "Response (GRMS)", "vrs.txt");
  add(panel, run_title("field", field), FIELD_COLOUR, DASH_SOLID,
      positive_points(c, [](const Row& r) { return std::optional<double>(r.vrs.field); }));
  add(panel, run_title("test", test), TEST_COLOUR, DASH_SOLID,
      positive_points(c, [](const Row& r) { return std::optional<double>(r.vrs.test); }));
  return panel;
}

Panel extreme_panel(const Comparison& c, const RunFiles& field, const RunFiles& test) {
  Panel panel = empty_panel("Extreme response spectrum (ERS), R·sqrt(2 ln(fn·T))", "Expected largest peak (G)",
                            "vrs.txt and the durations");
  const auto ers = [](bool of_test) {
    return [of_test](const Row& r) {
      return r.ers.db ? std::optional<double>(of_test ? r.ers.test : r.ers.field) : std::nullopt;
    };
  };
  add(panel, run_title("field", field), FIELD_COLOUR, DASH_SOLID, positive_points(c, ers(false)));
  add(panel, run_title("test", test), TEST_COLOUR, DASH_SOLID, positive_points(c, ers(true)));
  return panel;
}

Panel fatigue_panel(const Comparison& c) {
  Panel panel = empty_panel("Fatigue damage spectrum", "Fatigue damage index", "fatigue files in both runs");
  for (std::size_t i = 0; i < c.fatigue_columns.size(); ++i) {
    const std::string b = "b=" + c.fatigue_columns[i].exponent_text;
    const int dash = FATIGUE_DASHES[i % std::size(FATIGUE_DASHES)];
    const auto damage = [i](bool of_test) {
      return [i, of_test](const Row& r) {
        return std::optional<double>(of_test ? r.fatigue[i].test : r.fatigue[i].field);
      };
    };
    add(panel, "field, " + b, FIELD_COLOUR, dash, positive_points(c, damage(false)));
    add(panel, "test, " + b, TEST_COLOUR, dash, positive_points(c, damage(true)));
  }
  return panel;
}

// The finite margins of one metric; ±inf (a zero in one run) cannot be drawn.
template <typename Pick>
std::vector<Point> margin_points(const Comparison& c, Pick pick) {
  std::vector<Point> points;
  for (const Row& row : c.rows) {
    const Metric& m = pick(row);
    if (m.db && std::isfinite(*m.db)) points.push_back({row.fn_hz, *m.db});
  }
  return points;
}

// The required margin as a line across the judged rows.
std::vector<Point> required_line(const Comparison& c, double db) {
  return {{c.judged.low_hz, db}, {c.judged.high_hz, db}};
}

Panel margin_panel(const Comparison& c, const Requirement& requirement) {
  Panel panel = empty_panel("Margins, test over field", "Margin (dB)", "the margins");
  add(panel, "VRS", page::PALETTE[2], DASH_SOLID, margin_points(c, [](const Row& r) -> const Metric& { return r.vrs; }));
  add(panel, "ERS", page::PALETTE[3], DASH_DASHED, margin_points(c, [](const Row& r) -> const Metric& { return r.ers; }));
  for (std::size_t i = 0; i < c.fatigue_columns.size(); ++i) {
    add(panel, "fatigue b=" + c.fatigue_columns[i].exponent_text, page::PALETTE[4 + i % 2],
        FATIGUE_DASHES[i % std::size(FATIGUE_DASHES)],
        margin_points(c, [i](const Row& r) -> const Metric& { return r.fatigue[i]; }));
  }
  add(panel, "required " + format_db(requirement.margin_db), REQUIRED_COLOUR, DASH_DOTTED,
      required_line(c, requirement.margin_db));
  for (const FatigueColumn& column : c.fatigue_columns) {
    const double db = requirement.fatigue_db(column.exponent);
    if (db == requirement.margin_db) continue;
    add(panel, "required, fatigue b=" + column.exponent_text + " " + format_db(db), REQUIRED_COLOUR, DASH_DASHED,
        required_line(c, db));
  }
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (const Curve& curve : panel.curves) {
    for (const Point& p : curve.points) {
      low = std::min(low, p.y);
      high = std::max(high, p.y);
    }
  }
  panel.y_linear = page::linear_range(low, high, MARGIN_TICS);
  return panel;
}

std::vector<std::string> page_title(const RunFiles& field, const RunFiles& test, const Comparison& c) {
  std::string verdict = "Test " + test.directory + " against field " + field.directory + ": ";
  verdict += c.covered ? "COVERED" : "NOT COVERED at " + ranges_text(c.short_of);
  std::string smallest;
  for (const Smallest& s : c.smallest) {
    if (!s.db) continue;
    char text[96];
    std::snprintf(text, sizeof text, "%s%s %s at %.2f Hz", smallest.empty() ? "smallest margins: " : ", ",
                  s.metric.c_str(), format_db(*s.db).c_str(), s.fn_hz);
    smallest += text;
  }
  return {verdict, smallest};
}

// The stretches where either run's response may be off, widened by half a
// row step (1/48 octave) either way so that neighbouring rows join.
std::vector<page::Shade> grid_shades(const Comparison& c) {
  const double half_step = std::pow(2.0, 1.0 / 48.0);
  std::vector<page::Shade> shades;
  for (const FrequencyRange& r : c.grid_doubt) shades.push_back({r.low_hz / half_step, r.high_hz * half_step});
  return shades;
}

DecadeRange log_y_range(const Panel& panel) {
  double low = std::numeric_limits<double>::infinity();
  double high = 0.0;
  for (const Curve& curve : panel.curves) {
    for (const Point& p : curve.points) {
      low = std::min(low, p.y);
      high = std::max(high, p.y);
    }
  }
  return high > 0.0 ? page::decade_range(low, high) : DecadeRange{0, 1};
}

page::Figure comparison_figure(const RunFiles& field, const RunFiles& test, const Requirement& requirement,
                               const Comparison& c) {
  page::Figure figure{page_title(field, test, c),
                      {response_panel(c, field, test), extreme_panel(c, field, test), fatigue_panel(c),
                       margin_panel(c, requirement)}};
  double low = std::numeric_limits<double>::infinity();
  double high = 0.0;
  for (const Row& row : c.rows) {
    low = std::min(low, row.fn_hz);
    high = std::max(high, row.fn_hz);
  }
  const DecadeRange x = page::decade_range(low, high);
  const double plot_height = page::plot_height_px(figure.title.size());
  for (Panel& panel : figure.panels) {
    panel.x = x;
    if (!panel.y_linear) panel.y = log_y_range(panel);
    if (!c.grid_doubt.empty() && !panel.curves.empty()) {
      panel.shades = grid_shades(c);
      panel.shade_title = page::shade_legend();
    }
    page::place_key(panel, plot_height);
  }
  return figure;
}

}  // namespace

std::string draw_comparison(const RunFiles& field, const RunFiles& test, const Requirement& requirement,
                            const Comparison& comparison, const std::string& name) {
  const page::Figure figure = comparison_figure(field, test, requirement, comparison);
  return page::run_gnuplot(page::gnuplot_program(),
                           page::gnuplot_script(figure, name + ".svg", name + ".png"));
}

}  // namespace kolmaren::compare
